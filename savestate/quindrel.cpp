#include "quindrel.h"

#include "fieldmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace Quindrel {

QString SaveStatePath;

SaveStateError::SaveStateError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString SaveStateError::message() const
{
    return QString::fromStdString(what());
}

namespace {

enum class Access { Read, Write };

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void fail(Access access, const QString &path, const QString &reason)
{
    const QString action = access == Access::Read ? QStringLiteral("Cannot read the save state %1:\n%2")
                                                  : QStringLiteral("Cannot write to the save state %1:\n%2");
    throw SaveStateError(action.arg(shownPath(path), reason));
}

// Opens the save state at path for one field access. It never creates a file, and it refuses one
// too short to hold every field rather than extend it. Reads open the file read-only, so that a
// write-protected save state can still be viewed. Unbuffered, so that a write reaches the file in
// one call whose result is known before the routine returns.
void openSaveState(QFile &file, const QString &path, Access access)
{
    if (path.isEmpty())
        throw SaveStateError(QStringLiteral("No save state is open. Choose one with File > Load."));

    const QFileInfo info(path);
    if (!info.exists())
        fail(access, path, QStringLiteral("The file does not exist."));
    if (info.isDir())
        fail(access, path, QStringLiteral("It is a folder, not a file."));
    if (!info.isFile())
        fail(access, path, QStringLiteral("It is not an ordinary file."));

    file.setFileName(path);
    const QIODevice::OpenMode mode = access == Access::Read ? QIODevice::ReadOnly : QIODevice::ReadWrite;
    if (!file.open(mode | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        fail(access, path, file.errorString() + QLatin1Char('.'));

    if (file.size() < SaveStateMinimumSize) {
        fail(access, path,
             QStringLiteral("It holds %1 bytes, too few for a Zelda 2 save state (at least %2).")
                 .arg(file.size())
                 .arg(SaveStateMinimumSize));
    }
}

template<std::size_t Width>
std::array<std::uint8_t, Width> readField(std::int64_t offset)
{
    const QString path = SaveStatePath;
    QFile file;
    openSaveState(file, path, Access::Read);
    std::array<std::uint8_t, Width> bytes{};
    if (!file.seek(offset)
        || file.read(reinterpret_cast<char *>(bytes.data()), Width) != static_cast<qint64>(Width))
        fail(Access::Read, path, file.errorString() + QLatin1Char('.'));
    return bytes;
}

template<std::size_t Width>
void writeField(std::int64_t offset, const std::array<std::uint8_t, Width> &bytes)
{
    const QString path = SaveStatePath;
    QFile file;
    openSaveState(file, path, Access::Write);
    if (!file.seek(offset)
        || file.write(reinterpret_cast<const char *>(bytes.data()), Width) != static_cast<qint64>(Width))
        fail(Access::Write, path, file.errorString() + QLatin1Char('.'));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(Access::Write, path, file.errorString() + QLatin1Char('.'));
}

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

// The number that a field of the given maximum stores for value: clamped at the maximum, then
// rounded to the nearest whole number, an exact half to the even one (the default rounding mode).
int storedValue(double value, int maximum)
{
    if (std::isnan(value) || std::isinf(value))
        throw SaveStateError(QStringLiteral("%1 is not a number; %2").arg(value).arg(acceptedRange(maximum)));
    if (value < 0)
        throw SaveStateError(QStringLiteral("%1 is negative; %2").arg(value).arg(acceptedRange(maximum)));
    return static_cast<int>(std::nearbyint(std::min(value, static_cast<double>(maximum))));
}

void writeWordValue(std::int64_t offset, int value)
{
    writeField<2>(offset, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
}

} // namespace

std::uint8_t ReadByte(std::int64_t offset)
{
    return readField<1>(offset)[0];
}

std::uint16_t ReadWord(std::int64_t offset)
{
    const auto [high, low] = readField<2>(offset);
    const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
    return WordToValue(word);
}

void WriteByte(std::int64_t offset, double value)
{
    writeField<1>(offset, {static_cast<std::uint8_t>(storedValue(value, 0xFF))});
}

void WriteByte(std::int64_t offset, const QString &text)
{
    WriteByte(offset, ValueFromText(text, 0xFF));
}

void WriteWord(std::int64_t offset, double value)
{
    writeWordValue(offset, storedValue(value, 0xFFFF));
}

void WriteWord(std::int64_t offset, const QString &text)
{
    WriteWord(offset, ValueFromText(text, 0xFFFF));
}

void CheckSaveState(const QString &path)
{
    QFile file;
    openSaveState(file, path, Access::Read);
}

double ValueFromText(const QString &text, int maximum)
{
    // ASCII digits only: \d would also take digits of other scripts, which toDouble() does not read.
    static const QRegularExpression decimal(QStringLiteral(R"(^\s*([+-]?)([0-9]+\.?[0-9]*|\.[0-9]+)\s*$)"));
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch())
        throw SaveStateError(QStringLiteral("%1 is not a number; %2").arg(quoted(text), acceptedRange(maximum)));

    bool ok = false;
    double value = match.captured(2).toDouble(&ok);
    // Only a number of hundreds of digits overflows; it is simply far above the maximum.
    if (!ok || std::isinf(value))
        value = std::numeric_limits<double>::max();
    if (match.captured(1) == QLatin1String("-") && value != 0)
        throw SaveStateError(QStringLiteral("%1 is negative; %2").arg(quoted(text), acceptedRange(maximum)));
    return value;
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
