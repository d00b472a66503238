#include "savestate/game/typedtext.h"

#include "savestate/game/saveerror.h"

#include <QRegularExpression>

#include <array>
#include <algorithm>
#include <cmath>

namespace Quindrel {

namespace {

QString acceptedRange(int maximum)
{
    return QStringLiteral("enter a number from 0 to %1.").arg(maximum);
}

// A player may paste anything into a text box; the message quotes only the start of it.
QString quoted(const QString &text)
{
    constexpr qsizetype shown = 24;
    const QString start = text.size() > shown ? text.left(shown) + QChar(0x2026) : text;
    return QLatin1Char('"') + start + QLatin1Char('"');
}

} // namespace

int storedValue(double value, int maximum)
{
    if (std::isnan(value) || std::isinf(value))
        throw SaveStateError(QStringLiteral("%1 is not a number; %2").arg(value).arg(acceptedRange(maximum)));
    if (value < 0)
        throw SaveStateError(QStringLiteral("%1 is negative; %2").arg(value).arg(acceptedRange(maximum)));
    return static_cast<int>(std::nearbyint(std::min(value, static_cast<double>(maximum))));
}

qint64 wholeNumberFromText(const QString &text, int maximum)
{
    // ASCII digits only: \d would also take digits of other scripts.
    static const QRegularExpression decimal(QStringLiteral(R"(^\s*([+-]?)([0-9]+)?(?:\.([0-9]*))?\s*$)"));
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch() || (match.capturedLength(2) == 0 && match.capturedLength(3) == 0))
        throw SaveStateError(QStringLiteral("%1 is not a number; %2").arg(quoted(text), acceptedRange(maximum)));
    QString integer = match.captured(2);
    QString fraction = match.captured(3);
    while (integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (match.captured(1) == QLatin1String("-") && (!integer.isEmpty() || !fraction.isEmpty()))
        throw SaveStateError(QStringLiteral("%1 is negative; %2").arg(quoted(text), acceptedRange(maximum)));

    // Rounded on the decimal digits themselves, so that no binary fraction rounds twice.
    if (integer.size() > 9)
        return LargestWholeNumber;
    qint64 whole = integer.isEmpty() ? 0 : integer.toLongLong();
    if (!fraction.isEmpty()) {
        const QChar first = fraction.at(0);
        const bool above = first > u'5' || (first == u'5' && fraction.size() > 1);
        const bool half = first == u'5' && fraction.size() == 1;
        if (above || (half && whole % 2 == 1))
            ++whole;
    }
    return std::min(whole, LargestWholeNumber);
}

std::uint32_t HexToValue(const QString &text)
{
    QString digits = text;
    if (digits.left(2).toUpper() == QLatin1String("&H"))
        digits = digits.mid(2);
    digits = (QStringLiteral("0000000") + digits).right(8);

    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    if (!hex.match(digits).hasMatch())
        return 0;

    // Four two-digit pairs, combined in 64 bits so that no top bit makes the result negative.
    std::array<std::uint64_t, 4> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = digits.mid(static_cast<qsizetype>(i) * 2, 2).toULongLong(nullptr, 16);
    const std::uint64_t value = (pairs[0] * 256 + pairs[1]) * 65536 + pairs[2] * 256 + pairs[3];
    return static_cast<std::uint32_t>(value);
}

std::uint16_t WordToValue(std::int16_t word)
{
    const QString hex = QString::number(static_cast<std::uint16_t>(word), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return static_cast<std::uint16_t>(HexToValue(hex));
}

} // namespace Quindrel
