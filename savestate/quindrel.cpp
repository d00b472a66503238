#include "savestate/quindrel.h"

#include "savestate/fieldmap.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What an errno of a failed open or access means to a player.
QString reasonFor(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("The file does not exist.");
    case EISDIR:
        return QStringLiteral("It is a folder, not a file.");
    default:
        return QString::fromStdString(std::generic_category().message(error)) + QLatin1Char('.');
    }
}

// The save state opened for one field access, and closed when it goes out of scope. It never
// creates a file, and it refuses one too short to hold every field rather than extend it. Reads
// open the file read-only, so that a write-protected save state can still be viewed. O_NONBLOCK
// keeps a named pipe from stalling the program until it is refused as no ordinary file. A folder
// that can be opened for reading is refused by its first read (EISDIR).
// Plain system calls, so that an access costs little more than its open, read or write and close.
class SaveStateFile
{
public:
    SaveStateFile(const QString &path, Access access)
        : m_path(path)
        , m_access(access)
    {
        if (path.isEmpty())
            throw SaveStateError(QStringLiteral("No save state is open. Choose one with File > Load."));

        const int mode = access == Access::Read ? O_RDONLY : O_RDWR;
        m_descriptor.fd = ::open(QFile::encodeName(path).constData(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_descriptor.fd < 0)
            failWith(errno);

        // The length through lseek: on Linux fstat() goes through fstatat(), which costs a field
        // access as much again. Only a file that is refused is looked at more closely.
        const off_t size = ::lseek(m_descriptor.fd, 0, SEEK_END);
        if (size < SaveStateMinimumSize) {
            const int error = errno;
            struct stat info {};
            if (::fstat(m_descriptor.fd, &info) != 0)
                failWith(errno);
            if (S_ISDIR(info.st_mode))
                failWith(EISDIR);
            if (!S_ISREG(info.st_mode))
                fail(access, path, QStringLiteral("It is not an ordinary file."));
            if (size < 0)
                failWith(error);
            fail(access, path,
                 QStringLiteral("It holds %1 bytes, too few for a Zelda 2 save state (at least %2).")
                     .arg(static_cast<qint64>(size))
                     .arg(SaveStateMinimumSize));
        }
    }

    template<std::size_t Width>
    std::array<std::uint8_t, Width> read(std::int64_t offset)
    {
        std::array<std::uint8_t, Width> bytes{};
        ssize_t done = 0;
        do
            done = ::pread(m_descriptor.fd, bytes.data(), Width, offset);
        while (done < 0 && errno == EINTR);
        if (done != static_cast<ssize_t>(Width))
            failWith(done < 0 ? errno : EIO);
        return bytes;
    }

    template<std::size_t Width>
    void write(std::int64_t offset, const std::array<std::uint8_t, Width> &bytes)
    {
        ssize_t done = 0;
        do
            done = ::pwrite(m_descriptor.fd, bytes.data(), Width, offset);
        while (done < 0 && errno == EINTR);
        if (done != static_cast<ssize_t>(Width))
            failWith(done < 0 ? errno : EIO);
        // Some file systems report a failed write only when the file is closed.
        if (::close(std::exchange(m_descriptor.fd, -1)) != 0)
            failWith(errno);
    }

private:
    [[noreturn]] void failWith(int error) const { fail(m_access, m_path, reasonFor(error)); }

    struct Descriptor
    {
        int fd = -1;
        Descriptor() = default;
        Descriptor(const Descriptor &) = delete;
        Descriptor &operator=(const Descriptor &) = delete;
        Descriptor(Descriptor &&) = delete;
        Descriptor &operator=(Descriptor &&) = delete;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    QString m_path;
    Access m_access;
    Descriptor m_descriptor;
};

template<std::size_t Width>
std::array<std::uint8_t, Width> readField(std::int64_t offset)
{
    return SaveStateFile(SaveStatePath, Access::Read).read<Width>(offset);
}

template<std::size_t Width>
void writeField(std::int64_t offset, const std::array<std::uint8_t, Width> &bytes)
{
    SaveStateFile(SaveStatePath, Access::Write).write<Width>(offset, bytes);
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
    WriteByte(offset, valueFromText(text, 0xFF));
}

void WriteWord(std::int64_t offset, double value)
{
    writeWordValue(offset, storedValue(value, 0xFFFF));
}

void WriteWord(std::int64_t offset, const QString &text)
{
    WriteWord(offset, valueFromText(text, 0xFFFF));
}

void writeBits(std::int64_t offset, std::uint8_t mask, std::uint8_t bits)
{
    SaveStateFile file(SaveStatePath, Access::Write);
    const std::uint8_t old = file.read<1>(offset)[0];
    file.write<1>(offset, {static_cast<std::uint8_t>((old & ~mask) | (bits & mask))});
}

void checkSaveState(const QString &path)
{
    // Reading the last byte that a field needs also refuses a folder.
    SaveStateFile file(path, Access::Read);
    (void)file.read<1>(SaveStateMinimumSize - 1);
}

double valueFromText(const QString &text, int maximum)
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
