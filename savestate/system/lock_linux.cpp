// A save's lock on Linux: while a save reads, checks and writes a file, Quindrel holds both kinds of
// advisory lock on it, flock(2) and an open file description's fcntl(2) lock, so that a program that
// takes either kind waits for the save, and the save for it; another Quindrel takes both.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_linux.h"
#include "savestate/game/saveerror.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

using namespace Linux;

namespace {

constexpr std::chrono::seconds LongestWait{2};

// Takes both locks of fd, or neither; true also where the file system keeps no such locks, which
// then leave no save waiting.
bool tryLock(int fd)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result < 0 && errno == EINTR);
    if (result < 0 && errno == EWOULDBLOCK)
        return false;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    do
        result = ::fcntl(fd, F_OFD_SETLK, &whole);
    while (result < 0 && errno == EINTR);
    if (result < 0 && (errno == EAGAIN || errno == EACCES)) {
        (void)::flock(fd, LOCK_UN);
        return false;
    }
    return true;
}

// The program that holds a lock of the file fd, as /proc/locks tells it: "another program", or its
// name and process id where the lock is one that keeps them (flock's, a process's fcntl lock).
QString holderOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("Another program");
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return QStringLiteral("Another program");
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; a waiting one has "->" after the number.
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 6 || words.at(1) == "->" || words.at(5) != file)
            continue;
        const qint64 pid = words.at(4).toLongLong();
        if (pid <= 0 || pid == ::getpid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
        return name.isEmpty() ? QStringLiteral("Another program (process %1)").arg(pid)
                              : QStringLiteral("Another program (%1, process %2)").arg(name).arg(pid);
    }
    return QStringLiteral("Another program");
}

} // namespace

File File::openForSave(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const auto deadline = std::chrono::steady_clock::now() + LongestWait;
    for (;;) {
        File file = open(path, Access::ReadWrite);
        if (file.kind() != Kind::Ordinary)
            return file; // refused by the caller, as it is
        const int fd = descriptor(file.m_handle);
        bool locked = tryLock(fd);
        while (!locked && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            locked = tryLock(fd);
        }
        if (!locked)
            throw SaveStateError(QStringLiteral("%1 is saving it and keeps it locked meanwhile; Quindrel waited %2 "
                                                "seconds for it. Save again once that program is done.")
                                     .arg(holderOf(fd))
                                     .arg(LongestWait.count()));
        // Another program's save may have put a new file in its place while this one waited for
        // the lock: then that file is the one to save.
        const struct stat opened = statusOf(fd);
        struct stat now {};
        if (::stat(native.constData(), &now) != 0 || (now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)) {
            file.m_openedAs = snapshotFrom(opened);
            return file;
        }
        // A program that keeps putting new files in its place is saving it too: waited for as long.
        if (std::chrono::steady_clock::now() >= deadline)
            throw SaveStateError(QStringLiteral("Another program is saving it, putting new files in its place; "
                                                "Quindrel waited %1 seconds for it. Save again once that program "
                                                "is done.")
                                     .arg(LongestWait.count()));
    }
}

} // namespace Quindrel::FileSystem
