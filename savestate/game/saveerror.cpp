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

QString hexByte(std::uint8_t byte)
{
    return QStringLiteral("0x%1").arg(QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

} // namespace Quindrel
