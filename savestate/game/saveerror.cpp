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

QString inWords(const QStringList &words, const QString &conjunction)
{
    if (words.size() < 2)
        return words.value(0);
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QLatin1Char(' ') + conjunction
         + QLatin1Char(' ') + words.last();
}

QString numbersInWords(int minimum, int maximum)
{
    QStringList numbers;
    for (int number = minimum; number <= maximum; ++number)
        numbers << QString::number(number);
    return inWords(numbers, QStringLiteral("or"));
}

} // namespace Quindrel
