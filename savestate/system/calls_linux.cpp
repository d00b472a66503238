// The helpers that the Linux files of the file system share (calls_linux.h).

#include "savestate/system/calls_linux.h"

#include "savestate/game/saveerror.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>

namespace Quindrel::FileSystem::Linux {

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
        // The standard text for an errno ends without a full stop, so one is added to match the
        // sentences above.
        return QString::fromStdString(std::generic_category().message(error)) + QLatin1Char('.');
    }
}

void fail(int error)
{
    throw SaveStateError(reason(error));
}

void check(int result)
{
    // errno is handed over at once, before another call can change it.
    if (result < 0)
        fail(errno);
}

int openRetrying(const char *path, int flags, mode_t mode)
{
    int fd = -1;
    // Only an interrupting signal leads to another try; any other failure returns -1 with errno
    // still set for the caller.
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

FileTime timeOf(const timespec &time)
{
    return {time.tv_sec, time.tv_nsec};
}

} // namespace

FileSnapshot snapshotFrom(const struct stat &info)
{
    // The change time moves even when a program sets the modification time back, so comparing
    // snapshots still shows such an edit. The link count is what sends replaceFile() to writing in
    // place.
    return {info.st_dev, info.st_ino, info.st_size, timeOf(info.st_mtim), timeOf(info.st_ctim), info.st_nlink};
}

File::Kind kindOf(const struct stat &info)
{
    if (S_ISREG(info.st_mode))
        return File::Kind::Ordinary;
    // Devices, pipes and sockets end up as Other.
    return S_ISDIR(info.st_mode) ? File::Kind::Folder : File::Kind::Other;
}

struct stat statusOf(int fd)
{
    struct stat info {};
    check(::fstat(fd, &info));
    return info;
}

} // namespace Quindrel::FileSystem::Linux
