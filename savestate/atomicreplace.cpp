#include "savestate/atomicreplace.h"

#include "savestate/saveerror.h"
#include "savestate/systemcalls.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quindrel {

namespace {

bool sameFile(const FileSnapshot &a, const struct stat &b)
{
    return a.device == b.st_dev && a.inode == b.st_ino && a.size == b.st_size && a.modified.tv_sec == b.st_mtim.tv_sec
           && a.modified.tv_nsec == b.st_mtim.tv_nsec;
}

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile
{
public:
    explicit TemporaryFile(QByteArray pattern)
        : m_path(std::move(pattern))
    {
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (m_fd < 0)
            throw SaveStateError(QStringLiteral("Quindrel writes a compressed save state anew beside the old one, "
                                                "and its folder refuses that: %1")
                                     .arg(SystemCalls::reason(errno)));
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    TemporaryFile(TemporaryFile &&) = delete;
    TemporaryFile &operator=(TemporaryFile &&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed)
            ::unlink(m_path.constData());
    }

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] const char *path() const { return m_path.constData(); }
    void closeChecked()
    {
        const int fd = std::exchange(m_fd, -1);
        SystemCalls::check(::close(fd));
    }
    void renamed() { m_renamed = true; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

} // namespace

FileSnapshot replaceFile(const QString &path, const FileSnapshot &read, const QByteArray &bytes)
{
    // The file that a link names is replaced, never the link.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr), &std::free);
    if (!real)
        SystemCalls::fail(errno);
    const QByteArray target(real.get());

    struct stat now {};
    SystemCalls::check(::stat(target.constData(), &now));
    if (!sameFile(read, now))
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel read it; nothing was written."));

    const qsizetype slash = target.lastIndexOf('/');
    TemporaryFile temporary(target.left(slash + 1) + '.' + target.mid(slash + 1) + ".quindrel-XXXXXX");
    SystemCalls::check(::fchmod(temporary.fd(), now.st_mode & 07777));
    // Keeps the owner where the system lets it (root saving a player's file); otherwise ours.
    (void)::fchown(temporary.fd(), now.st_uid, now.st_gid);
    SystemCalls::writeAll(temporary.fd(), bytes);
    SystemCalls::check(::fsync(temporary.fd()));
    struct stat written {};
    SystemCalls::check(::fstat(temporary.fd(), &written));
    temporary.closeChecked();

    SystemCalls::check(::stat(target.constData(), &now));
    if (!sameFile(read, now))
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel saved it; nothing was written."));
    SystemCalls::check(::rename(temporary.path(), target.constData()));
    temporary.renamed();

    // The rename itself lasts only once the folder is synced; the save is done either way.
    const int folder = SystemCalls::openRetrying(target.left(slash + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return FileSnapshot{written.st_dev, written.st_ino, written.st_size, written.st_mtim};
}

} // namespace Quindrel
