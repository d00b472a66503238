#include "savestate/savestatefile.h"

#include "savestate/atomicreplace.h"
#include "savestate/formats.h"
#include "savestate/quindrel.h"
#include "savestate/systemcalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quindrel {

// The open file, closed when it goes. O_NONBLOCK keeps a named pipe from stalling the program
// until it is refused as no ordinary file.
class SaveStateFile::Descriptor
{
public:
    Descriptor(const QString &path, Access access)
        : fd(SystemCalls::openRetrying(QFile::encodeName(path).constData(),
                                       (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&) = delete;
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd;
};

// The file's bytes through pread, a window of them at a time, so that finding the RAM through a
// format's headers costs a read or two.
class SaveStateFile::DescriptorBytes final : public FileBytes
{
public:
    DescriptorBytes(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
    }

    [[nodiscard]] qint64 size() const override { return m_size; }

    [[nodiscard]] QByteArray read(qint64 offset, qint64 length) override
    {
        if (offset < 0 || length < 0 || offset + length > m_size)
            throw SaveStateError(QStringLiteral("It is cut short: it ends before the data it announces."));
        if (offset < m_windowStart || offset + length > m_windowStart + m_window.size()) {
            constexpr qint64 window = 4096;
            m_windowStart = offset;
            m_window.resize(std::min(std::max(length, window), m_size - offset));
            const ssize_t got = SystemCalls::preadAll(m_fd, m_window.data(), static_cast<size_t>(m_window.size()), offset);
            m_window.truncate(got);
            if (got < length)
                throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
        }
        return m_window.mid(offset - m_windowStart, length);
    }

    /// Forgets what was read, after the file was written.
    void forget() { m_window.clear(); }

private:
    int m_fd;
    qint64 m_size;
    qint64 m_windowStart = 0;
    QByteArray m_window;
};

SaveStateFile::SaveStateFile(const QString &path, int slot, Access access, Locate locate)
    : m_path(path)
    , m_access(access)
{
    if (path.isEmpty())
        throw SaveStateError(QStringLiteral("No save state is open. Choose one with File > Load."));
    m_descriptor = std::make_unique<Descriptor>(path, access);
    if (m_descriptor->fd < 0)
        fail(SystemCalls::reason(errno));

    // The length through lseek: on Linux fstat() goes through fstatat(), which costs a field
    // access as much again. Only a file too short for a NESticle state is looked at more closely.
    const off_t size = ::lseek(m_descriptor->fd, 0, SEEK_END);
    if (size < 0x2797) {
        const int error = errno;
        struct stat info {};
        if (::fstat(m_descriptor->fd, &info) != 0)
            fail(SystemCalls::reason(errno));
        if (S_ISDIR(info.st_mode))
            fail(SystemCalls::reason(EISDIR));
        if (!S_ISREG(info.st_mode))
            fail(QStringLiteral("It is not an ordinary file."));
        if (size < 0)
            fail(SystemCalls::reason(error));
    }
    m_bytes = std::make_unique<DescriptorBytes>(m_descriptor->fd, size);
    try {
        const QByteArray head = m_bytes->read(0, std::min<qint64>(HeadSize, size));
        m_format = &formatOf(head, size, QFileInfo(path).fileName());
        if (locate == Locate::No)
            return;
        m_located = m_format->locate(*m_bytes, slot);
        // A compressed file is replaced whole on saving: only if it is still what was read.
        if (m_located.decoded && access == Access::Write)
            m_read = std::make_unique<FileSnapshot>(snapshotOf(m_descriptor->fd));
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
}

SaveStateFile::SaveStateFile(Access access)
    : SaveStateFile(SaveStatePath, SaveStateSlot, access)
{
}

SaveStateFile::~SaveStateFile() = default;

qint64 SaveStateFile::size() const
{
    return m_bytes->size();
}

FileBytes &SaveStateFile::bytes()
{
    return *m_bytes;
}

void SaveStateFile::fail(const QString &reason) const
{
    const QString action = m_access == Access::Read ? QStringLiteral("Cannot read the save state %1:\n%2")
                                                    : QStringLiteral("Cannot write to the save state %1:\n%2");
    throw SaveStateError(action.arg(QDir::toNativeSeparators(m_path), reason));
}

bool SaveStateFile::holds(const Field &field) const
{
    return m_located.ram.holds(field.address, field.width);
}

QByteArray SaveStateFile::readField(const Field &field)
{
    if (!holds(field))
        fail(QStringLiteral("It is %1, which keeps no %2.").arg(m_format->name(), QLatin1String(field.name)));
    const qint64 offset = m_located.ram.offsetOf(field.address);
    try {
        return m_located.decoded ? m_located.decoded->mid(offset, field.width) : m_bytes->read(offset, field.width);
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
}

std::uint8_t SaveStateFile::readByte(const Field &field)
{
    return static_cast<std::uint8_t>(readField(field).at(0));
}

std::uint16_t SaveStateFile::readWord(const Field &field)
{
    const QByteArray bytes = readField(field);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(0)) << 8 | static_cast<std::uint8_t>(bytes.at(1)));
}

int SaveStateFile::readNumber(const Field &field)
{
    return field.width == 1 ? readByte(field) : readWord(field);
}

void SaveStateFile::stage(const Field &field, int value)
{
    Q_ASSERT(m_access == Access::Write);
    if (!holds(field))
        fail(QStringLiteral("It is %1, which keeps no %2.").arg(m_format->name(), QLatin1String(field.name)));
    QByteArray bytes(field.width, '\0');
    for (int i = field.width - 1, rest = value; i >= 0; --i, rest >>= 8)
        bytes[i] = static_cast<char>(rest & 0xFF);
    m_staged.emplace_back(field, bytes);
}

void SaveStateFile::commit()
{
    try {
        if (m_located.decoded)
            commitEncoded();
        else
            commitInPlace();
    } catch (const SaveStateError &error) {
        m_staged.clear();
        fail(error.message());
    }
    m_staged.clear();
}

void SaveStateFile::commitInPlace()
{
    // What each field held, to be put back should a later field fail.
    std::vector<QByteArray> before;
    for (const auto &[field, bytes] : m_staged)
        before.push_back(m_bytes->read(m_located.ram.offsetOf(field.address), field.width));
    std::size_t written = 0;
    try {
        for (; written < m_staged.size(); ++written) {
            const auto &[field, bytes] = m_staged[written];
            SystemCalls::pwriteAll(m_descriptor->fd, bytes.constData(), static_cast<size_t>(bytes.size()),
                                   m_located.ram.offsetOf(field.address));
        }
        // Some file systems report a failed write only when the file is closed.
        SystemCalls::check(::close(std::exchange(m_descriptor->fd, -1)));
    } catch (const SaveStateError &) {
        if (m_descriptor->fd >= 0) {
            for (std::size_t i = 0; i < written; ++i) {
                try {
                    SystemCalls::pwriteAll(m_descriptor->fd, before[i].constData(), static_cast<size_t>(before[i].size()),
                                           m_located.ram.offsetOf(m_staged[i].first.address));
                } catch (const SaveStateError &) {
                    break; // the file refuses writes altogether now
                }
            }
        }
        throw;
    }
    m_bytes->forget();
}

void SaveStateFile::commitEncoded()
{
    QByteArray data = *m_located.decoded;
    for (const auto &[field, bytes] : m_staged)
        data.replace(m_located.ram.offsetOf(field.address), bytes.size(), bytes);
    replaceFile(m_path, *m_read, m_located.encode(data));
    m_located.decoded = std::move(data);
}

} // namespace Quindrel
