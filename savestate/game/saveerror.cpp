#include "savestate/game/saveerror.h"

namespace Quindrel {

SaveStateError::SaveStateError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString SaveStateError::message() const
{
    return m_message;
}

} // namespace Quindrel
