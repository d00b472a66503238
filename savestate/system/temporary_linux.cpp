// A save's temporary file on Linux: made beside the save state, given what the old file has besides
// its bytes (owner, group, mode, ACL, extended attributes) and renamed over it; removed by a signal
// handler should the program be ended meanwhile.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_linux.h"
#include "savestate/game/saveerror.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

using namespace Linux;

namespace {

// The temporary files that exist now, for a signal handler to remove: a name is written whole
// before its slot is marked taken, and the mark is cleared before the name goes.
struct TemporaryName
{
    volatile std::sig_atomic_t taken = 0;
    std::array<char, PATH_MAX + 1> path{};
};
std::array<TemporaryName, 4> temporaryNames;

} // namespace

int Linux::noteTemporary(const QByteArray &path)
{
    for (std::size_t i = 0; i < temporaryNames.size(); ++i) {
        TemporaryName &slot = temporaryNames[i];
        if (!slot.taken && path.size() < static_cast<qsizetype>(slot.path.size())) {
            std::memcpy(slot.path.data(), path.constData(), static_cast<size_t>(path.size()) + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot.taken = 1;
            return static_cast<int>(i);
        }
    }
    return -1; // too many at once, or too long a name: left to the program's own clean-up
}

void Linux::forgetTemporary(int slot)
{
    if (slot >= 0)
        temporaryNames[static_cast<std::size_t>(slot)].taken = 0;
}

void Linux::removeTemporariesAndEnd(int signal)
{
    for (const TemporaryName &slot : temporaryNames) {
        if (slot.taken)
            ::unlink(slot.path.data());
    }
    // The handler was reset on entry: the signal now ends the program as it would have.
    ::raise(signal);
}

Temporary::Temporary(const QString &target)
    : m_file(-1, File::Kind::Ordinary)
{
    // Named after the target, for a player who finds one left by a crash: its name cut, at a whole
    // character, where the name with a dot before it and the suffix after it would pass NAME_MAX.
    const QByteArray suffix = QByteArrayLiteral(".quindrel-XXXXXX");
    const QByteArray native = QFile::encodeName(target);
    const qsizetype slash = native.lastIndexOf('/');
    QByteArray name = native.mid(slash + 1);
    qsizetype room = NAME_MAX - 1 - suffix.size();
    if (name.size() > room) {
        while (room > 0 && (static_cast<unsigned char>(name.at(room)) & 0xC0) == 0x80)
            --room; // within a UTF-8 character: cut before it
        name.truncate(room);
    }
    QByteArray pattern = native.left(slash + 1) + '.' + name + suffix;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    m_file.m_handle = fd;
    m_path = QFile::decodeName(pattern);
    m_noted = noteTemporary(pattern);
}

Temporary::~Temporary()
{
    if (m_replaced)
        return;
    {
        const File closed = std::move(m_file);
    }
    remove(m_path);
    forgetTemporary(m_noted);
}

namespace {

// The names of a file's extended attributes (ACLs among them); none where the file system keeps
// none. Empty optional when they cannot be listed.
std::optional<QByteArrayList> attributeNames(const std::function<ssize_t(char *, size_t)> &list)
{
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional<QByteArrayList>(QByteArrayList{}) : std::nullopt;
        QByteArray names(size, '\0');
        const ssize_t got = list(names.data(), static_cast<size_t>(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // one was added meanwhile
        if (got < 0)
            return std::nullopt;
        names.truncate(got);
        if (names.endsWith('\0'))
            names.chop(1);
        return names.isEmpty() ? QByteArrayList{} : names.split('\0');
    }
}

// Gives the file fd exactly the extended attributes of the file at path; false where one cannot be
// read, written or taken away.
bool copyAttributes(const QByteArray &path, int fd)
{
#ifdef __EMSCRIPTEN__ // which declares the extended-attribute calls and defines none: its file systems keep none
    return path.isEmpty() || fd >= 0;
#endif
    const auto theirs = attributeNames([&](char *out, size_t size) { return ::listxattr(path.constData(), out, size); });
    const auto ours = attributeNames([&](char *out, size_t size) { return ::flistxattr(fd, out, size); });
    if (!theirs || !ours)
        return false;
    for (const QByteArray &name : *ours) {
        if (!theirs->contains(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    for (const QByteArray &name : *theirs) {
        const ssize_t size = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(size, '\0');
        const ssize_t got = ::getxattr(path.constData(), name.constData(), value.data(), static_cast<size_t>(value.size()));
        if (got != size || ::fsetxattr(fd, name.constData(), value.constData(), static_cast<size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

bool Temporary::takeOver(const QString &target) const
{
    const QByteArray native = QFile::encodeName(target);
    struct stat info {};
    check(::stat(native.constData(), &info));
    const int fd = descriptor(m_file.m_handle);
    // Owner and group first, as the system lets them (root saving a player's file, a player
    // giving the file a group of theirs): a change of owner clears setuid and setgid.
    bool kept = ::fchown(fd, info.st_uid, info.st_gid) == 0;
    kept = copyAttributes(native, fd) && kept;
    // The mode after the ACL, which sets the group's bits to its mask: the file's mode agrees
    // with its ACL.
    check(::fchmod(fd, info.st_mode & 07777));
    const struct stat now = statusOf(fd);
    return kept && now.st_uid == info.st_uid && now.st_gid == info.st_gid && (now.st_mode & 07777) == (info.st_mode & 07777);
}

bool Temporary::moveTo(const QString &path)
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(path);
    // A second name, then the first one taken away: no file already there is ever replaced.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return false;
#ifdef __EMSCRIPTEN__ // which refuses every hard link (EMLINK); no other program writes its file system
        if (errno != EMLINK)
            fail(errno);
        if (::access(to.constData(), F_OK) == 0)
            return false;
        check(::rename(from.constData(), to.constData()));
#else
        fail(errno);
#endif
    }
    m_replaced = true;
    forgetTemporary(m_noted);
    ::unlink(from.constData());
    return true;
}

void Temporary::replace(const QString &target)
{
    const QByteArray native = QFile::encodeName(target);
    const QByteArray folderPath = native.left(native.lastIndexOf('/') + 1);
    check(::rename(QFile::encodeName(m_path).constData(), native.constData()));
    m_replaced = true;
    forgetTemporary(m_noted);

    // The rename itself lasts only once the folder is synced; the save is done either way.
    const int folder = openRetrying(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

} // namespace Quindrel::FileSystem
