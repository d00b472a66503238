// An open file through Linux's calls: opening, reading and writing at offsets, syncing.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_linux.h"
#include "savestate/game/saveerror.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#ifndef __EMSCRIPTEN__ // the browser's file systems have no chattr marks, and emscripten no <linux/fs.h>
#include <linux/fs.h>
#endif
#ifndef __EMSCRIPTEN__ // the browser has no /proc or /sys, and emscripten no <linux/magic.h>
#include <linux/magic.h>
#endif
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

using namespace Linux;

namespace {

// Why a file cannot be opened for writing, with what the player can do about it.
QString whyNotWritable(const QByteArray &path, int error)
{
    switch (error) {
    case EACCES:
        if (::access(path.constData(), R_OK) == 0)
            return QStringLiteral("It is read-only for you. Let yourself write it (chmod u+w, or its Properties) "
                                  "and save again, or open a copy of it in a folder of your own.");
        break;
    case EROFS:
        return QStringLiteral("It lies on a disk or in a folder that lets no file be changed (mounted read-only). "
                              "Copy it to a folder of your own and open the copy.");
#ifndef __EMSCRIPTEN__
    case EPERM: {
        // The attributes that chattr sets, which even the file's owner cannot get past.
        const int fd = openRetrying(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        int flags = 0;
        const bool known = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        if (known && (flags & FS_IMMUTABLE_FL))
            return QStringLiteral("It is marked immutable, so that no program may change it. To save, lift the "
                                  "mark as root (chattr -i), or open a copy of it.");
        if (known && (flags & FS_APPEND_FL))
            return QStringLiteral("It is marked append-only, so that programs may only add to its end. To save, "
                                  "lift the mark as root (chattr -a), or open a copy of it.");
        break;
    }
#endif
    default:
        break;
    }
    return reason(error);
}

// Whether statfs tells a file system whose files the kernel makes up as they are read (its own
// workings, a process's memory): none of them is a save state, whatever its size says.
bool madeUpByTheSystem([[maybe_unused]] const struct statfs &system)
{
#ifdef __EMSCRIPTEN__ // the browser has no /proc or /sys: none of its file systems is made up so
    return false;
#else
    static constexpr std::array<decltype(system.f_type), 14> Pseudo{
        PROC_SUPER_MAGIC, SYSFS_MAGIC,     DEBUGFS_MAGIC,      TRACEFS_MAGIC,       SECURITYFS_MAGIC,
        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC,     EFIVARFS_MAGIC,
        SELINUX_MAGIC,    SMACK_MAGIC,     BINFMTFS_MAGIC,     0x62656570 /* configfs */};
    return std::find(Pseudo.cbegin(), Pseudo.cend(), system.f_type) != Pseudo.cend();
#endif
}

[[noreturn]] void failMadeUp()
{
    throw SaveStateError(QStringLiteral("It is one of the files in which the system shows its own workings (as in "
                                        "/proc and /sys), not a file that an emulator saved."));
}

} // namespace

File::File(std::intptr_t handle, Kind kind)
    : m_handle(handle)
    , m_kind(kind)
{
}

File File::open(const QString &path, Access access)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a named pipe from stalling the program until it is refused as no file.
    const int fd = openRetrying(native.constData(), (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct statfs system {};
    if (fd < 0) {
        const int error = errno;
        if (::statfs(native.constData(), &system) == 0 && madeUpByTheSystem(system))
            failMadeUp();
        if (access == Access::ReadWrite)
            throw SaveStateError(whyNotWritable(native, error));
        fail(error);
    }
    File file(fd, Kind::Other);
    if (::fstatfs(fd, &system) == 0 && madeUpByTheSystem(system))
        failMadeUp();
    const struct stat status = statusOf(fd);
    file.m_kind = kindOf(status);
    file.m_openedAs = snapshotFrom(status);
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
    , m_openedAs(other.m_openedAs)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_handle >= 0)
            ::close(descriptor(m_handle));
        m_handle = std::exchange(other.m_handle, -1);
        m_kind = other.m_kind;
        m_openedAs = other.m_openedAs;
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

} // namespace Quindrel::FileSystem
