#include "savestate/systemcalls.h"

#include "savestate/saveerror.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Quindrel::SystemCalls {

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

void fail(int error)
{
    throw SaveStateError(reason(error));
}

void check(int result)
{
    if (result < 0)
        fail(errno);
}

int openRetrying(const char *path, int flags, mode_t mode)
{
    int fd = -1;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t preadAll(int fd, void *buffer, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, static_cast<char *>(buffer) + done, length - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

void pwriteAll(int fd, const void *buffer, size_t length, off_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t put = ::pwrite(fd, static_cast<const char *>(buffer) + done, length - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail(put < 0 ? errno : EIO);
        done += static_cast<size_t>(put);
    }
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail(put < 0 ? errno : EIO);
        done += put;
    }
}

} // namespace Quindrel::SystemCalls
