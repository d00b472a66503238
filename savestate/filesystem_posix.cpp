// The file system through POSIX calls (Linux and its kin).

#include "savestate/filesystem.h"

#include "savestate/saveerror.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

namespace {

// What an errno means to a player, as a sentence.
QString reason(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("The file does not exist.");
    case EISDIR:
        return QStringLiteral("It is a folder, not a file.");
    case EFBIG:
        return QStringLiteral("It lies beyond the largest file this system lets Quindrel write (see ulimit -f).");
    default:
        return QString::fromStdString(std::generic_category().message(error)) + QLatin1Char('.');
    }
}

[[noreturn]] void fail(int error)
{
    throw SaveStateError(reason(error));
}

void check(int result)
{
    if (result < 0)
        fail(errno);
}

int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

int openRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd = -1;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

FileTime timeOf(const timespec &time)
{
    return {time.tv_sec, time.tv_nsec};
}

FileSnapshot snapshotFrom(const struct stat &info)
{
    return {info.st_dev, info.st_ino, info.st_size, timeOf(info.st_mtim), timeOf(info.st_ctim), info.st_nlink};
}

File::Kind kindOf(const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return File::Kind::Ordinary;
    return S_ISDIR(info.st_mode) ? File::Kind::Folder : File::Kind::Other;
}

struct stat statusOf(int fd)
{
    struct stat info {};
    check(::fstat(fd, &info));
    return info;
}

} // namespace

File::File(std::intptr_t handle, Kind kind)
    : m_handle(handle)
    , m_kind(kind)
{
}

File File::open(const QString &path, Access access)
{
    // O_NONBLOCK keeps a named pipe from stalling the program until it is refused as no file.
    const int fd = openRetrying(QFile::encodeName(path).constData(),
                                (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        fail(errno);
    File file(fd, Kind::Other);
    file.m_kind = kindOf(statusOf(fd));
    return file;
}

std::optional<File> File::createNew(const QString &path)
{
    const int fd = openRetrying(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        return std::nullopt;
    if (fd < 0)
        fail(errno);
    return File(fd, Kind::Ordinary);
}

File::File(File &&other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
    , m_kind(other.m_kind)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_handle >= 0)
            ::close(descriptor(m_handle));
        m_handle = std::exchange(other.m_handle, -1);
        m_kind = other.m_kind;
    }
    return *this;
}

File::~File()
{
    if (m_handle >= 0)
        ::close(descriptor(m_handle));
}

FileSnapshot File::snapshot() const
{
    return snapshotFrom(statusOf(descriptor(m_handle)));
}

bool File::isWhole() const
{
    const struct stat info = statusOf(descriptor(m_handle));
    return static_cast<qint64>(info.st_blocks) * 512 >= info.st_size;
}

std::optional<qint64> File::firstHole() const
{
    const int fd = descriptor(m_handle);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const off_t hole = end > 0 ? ::lseek(fd, 0, SEEK_HOLE) : -1;
    if (hole < 0 || hole >= end)
        return std::nullopt;
    return hole;
}

qint64 File::readAt(qint64 offset, char *out, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor(m_handle), out + done, static_cast<size_t>(length - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void File::writeAt(qint64 offset, const char *bytes, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(descriptor(m_handle), bytes + done, static_cast<size_t>(length - done), offset + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail(put < 0 ? errno : EIO);
        done += put;
    }
}

void File::truncate(qint64 length) const
{
    int result = 0;
    do
        result = ::ftruncate(descriptor(m_handle), length);
    while (result < 0 && errno == EINTR);
    check(result);
}

void File::sync() const
{
    check(::fsync(descriptor(m_handle)));
}

void File::close()
{
    check(::close(descriptor(std::exchange(m_handle, -1))));
}

Temporary::Temporary(const QString &target)
    : m_file(-1, File::Kind::Ordinary)
{
    const QByteArray native = QFile::encodeName(target);
    const qsizetype slash = native.lastIndexOf('/');
    QByteArray pattern = native.left(slash + 1) + '.' + native.mid(slash + 1) + ".quindrel-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    m_file.m_handle = fd;
    m_path = QFile::decodeName(pattern);
}

Temporary::~Temporary()
{
    if (m_replaced)
        return;
    {
        const File closed = std::move(m_file);
    }
    remove(m_path);
}

bool Temporary::takeOver(const QString &target) const
{
    struct stat info {};
    check(::stat(QFile::encodeName(target).constData(), &info));
    const int fd = descriptor(m_file.m_handle);
    check(::fchmod(fd, info.st_mode & 07777));
    // Keeps the owner where the system lets it (root saving a player's file); otherwise ours.
    return ::fchown(fd, info.st_uid, info.st_gid) == 0;
}

void Temporary::replace(const QString &target)
{
    const QByteArray native = QFile::encodeName(target);
    check(::rename(QFile::encodeName(m_path).constData(), native.constData()));
    m_replaced = true;

    // The rename itself lasts only once the folder is synced; the save is done either way.
    const int folder = openRetrying(native.left(native.lastIndexOf('/') + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

QString resolved(const QString &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    if (!real)
        fail(errno);
    return QFile::decodeName(real.get());
}

FileSnapshot snapshotOf(const QString &path)
{
    struct stat info {};
    check(::stat(QFile::encodeName(path).constData(), &info));
    return snapshotFrom(info);
}

void remove(const QString &path) noexcept
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace Quindrel::FileSystem
