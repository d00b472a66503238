#include "savestate/quindrel.h"

#include "savestate/fieldmap.h"
#include "savestate/savestatefile.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace Quindrel {

QString SaveStatePath;
int SaveStateSlot = 0;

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

namespace {

// One field of the current save state, read or written on its own.
Field fieldAt(std::uint16_t address, int width)
{
    for (const Field &field : FieldMap) {
        if (field.address == address && field.width == width)
            return field;
    }
    return {"field", address, width};
}

void writeNumber(std::uint16_t address, int width, int value)
{
    SaveStateFile file(SaveStateFile::Access::Write);
    file.stage(fieldAt(address, width), value);
    file.commit();
}

} // namespace

std::uint8_t ReadByte(std::uint16_t address)
{
    return SaveStateFile(SaveStateFile::Access::Read).readByte(fieldAt(address, 1));
}

std::uint16_t ReadWord(std::uint16_t address)
{
    const std::uint16_t bytes = SaveStateFile(SaveStateFile::Access::Read).readWord(fieldAt(address, 2));
    return WordToValue(static_cast<std::int16_t>(bytes));
}

void WriteByte(std::uint16_t address, double value)
{
    writeNumber(address, 1, storedValue(value, 0xFF));
}

void WriteByte(std::uint16_t address, const QString &text)
{
    writeNumber(address, 1, static_cast<int>(std::min<qint64>(wholeNumberFromText(text, 0xFF), 0xFF)));
}

void WriteWord(std::uint16_t address, double value)
{
    writeNumber(address, 2, storedValue(value, 0xFFFF));
}

void WriteWord(std::uint16_t address, const QString &text)
{
    writeNumber(address, 2, static_cast<int>(std::min<qint64>(wholeNumberFromText(text, 0xFFFF), 0xFFFF)));
}

void writeBits(std::uint16_t address, std::uint8_t mask, std::uint8_t bits)
{
    SaveStateFile file(SaveStateFile::Access::Write);
    const Field field = fieldAt(address, 1);
    const std::uint8_t old = file.readByte(field);
    file.stage(field, (old & ~mask) | (bits & mask));
    file.commit();
}

const SaveFormat &checkSaveState(const QString &path, int slot)
{
    const SaveStateFile file(path, slot, SaveStateFile::Access::Read);
    return file.format();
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
