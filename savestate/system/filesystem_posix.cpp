// The file system through POSIX calls (Linux and its kin).

#include "savestate/system/filesystem.h"

#include "savestate/system/process.h"
#include "savestate/game/saveerror.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#ifndef __EMSCRIPTEN__ // the browser's file systems have no chattr marks, and emscripten no <linux/fs.h>
#include <linux/fs.h>
#endif
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The temporary files that exist now, for a signal handler to remove: a name is written whole
// before its slot is marked taken, and the mark is cleared before the name goes.
struct TemporaryName
{
    volatile std::sig_atomic_t taken = 0;
    std::array<char, PATH_MAX + 1> path{};
};
std::array<TemporaryName, 4> temporaryNames;

int noteTemporary(const QByteArray &path)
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

void forgetTemporary(int slot)
{
    if (slot >= 0)
        temporaryNames[static_cast<std::size_t>(slot)].taken = 0;
}

void removeTemporariesAndEnd(int signal)
{
    for (const TemporaryName &slot : temporaryNames) {
        if (slot.taken)
            ::unlink(slot.path.data());
    }
    // The handler was reset on entry: the signal now ends the program as it would have.
    ::raise(signal);
}

} // namespace

File::File(std::intptr_t handle, Kind kind)
    : m_handle(handle)
    , m_kind(kind)
{
}

File File::open(const QString &path, Access access)
{
    // The open save state is opened for every access: its name is encoded once for all of them.
    thread_local QString lastPath;
    thread_local QByteArray lastNative;
    if (path != lastPath) {
        lastNative = QFile::encodeName(path);
        lastPath = path;
    }
    const QByteArray &native = lastNative;
    // O_NONBLOCK keeps a named pipe from stalling the program until it is refused as no file.
    const int fd = openRetrying(native.constData(), (access == Access::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && access == Access::ReadWrite)
        throw SaveStateError(whyNotWritable(native, errno));
    if (fd < 0)
        fail(errno);
    File file(fd, Kind::Other);
    const struct stat info = statusOf(fd);
    file.m_kind = kindOf(info);
    file.m_opened = snapshotFrom(info);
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
    , m_opened(std::exchange(other.m_opened, std::nullopt))
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_handle >= 0)
            ::close(descriptor(m_handle));
        m_handle = std::exchange(other.m_handle, -1);
        m_kind = other.m_kind;
        m_opened = std::exchange(other.m_opened, std::nullopt);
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
    if (m_opened)
        return *std::exchange(m_opened, std::nullopt);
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

namespace {

// Where a store into a mapped page past the file's end jumps back to (SIGBUS), while the one
// saving thread stores a save's bytes; a fault anywhere else is not a save's.
struct StoreGuard
{
    sigjmp_buf back;
    const char *start = nullptr;
    const char *end = nullptr;
};
std::atomic<StoreGuard *> activeStore{nullptr};
struct sigaction actionBeforeStores {};

void onBusError(int /*signal*/, siginfo_t *info, void * /*context*/)
{
    StoreGuard *guard = activeStore.load(std::memory_order_relaxed);
    const char *at = static_cast<const char *>(info->si_addr);
    if (guard && at >= guard->start && at < guard->end)
        siglongjmp(guard->back, 1);
    // Not a save's store: the handler before it (or the default, which ends the program) takes
    // the fault when the instruction runs again.
    ::sigaction(SIGBUS, &actionBeforeStores, nullptr);
}

// Set once, and again only where something else has set its own since (a look costs one system
// call; setting and putting back around every store would cost two). Without SA_NODEFER, the
// jump out would leave SIGBUS blocked (sigsetjmp keeps no mask, to spare a call).
void setStoreHandler()
{
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onBusError)
        return;
    struct sigaction jump {};
    jump.sa_sigaction = onBusError;
    jump.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&jump.sa_mask);
    ::sigaction(SIGBUS, &jump, &actionBeforeStores);
}

[[noreturn]] void failCutShort()
{
    throw SaveStateError(QStringLiteral("Another program cut it short while Quindrel wrote it, and nothing of "
                                        "this save is in it. Save again once that program is done."));
}

} // namespace

void File::writeWithin(std::span<const Piece> pieces, qsizetype &written) const
{
    written = 0;
    if (pieces.empty())
        return;
    const auto [first, last] = [&] {
        qint64 from = pieces.front().offset;
        qint64 to = from;
        for (const Piece &piece : pieces) {
            from = std::min(from, piece.offset);
            to = std::max(to, piece.offset + piece.length);
        }
        return std::pair{from, to};
    }();
    // The file-size limit holds as for write(2), which fails at or past it: the pieces before the
    // first that reaches past it are written.
    const qint64 limit = [] {
        rlimit size{};
        return ::getrlimit(RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != RLIM_INFINITY
                   ? static_cast<qint64>(std::min<rlim_t>(size.rlim_cur, std::numeric_limits<qint64>::max()))
                   : std::numeric_limits<qint64>::max();
    }();
    const auto withinLimit = [&](const Piece &piece) { return piece.offset + piece.length <= limit; };
    // Through one mapping of the file for all the pieces: a store past the end raises SIGBUS
    // instead of lengthening the file, and the system orders it with another program's
    // truncation, which no test before a write(2) can.
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 start = first / page * page;
    const auto span = static_cast<size_t>(last - start);
    void *mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor(m_handle), start);
    if (mapped == MAP_FAILED && errno == ENODEV) {
        // A file system that maps no files (some network and FUSE ones): the end checked a
        // moment before the writes instead.
        if (snapshot().size < last)
            failCutShort();
        for (const Piece &piece : pieces) {
            if (!withinLimit(piece))
                fail(EFBIG);
            writeAt(piece.offset, piece.bytes, piece.length);
            ++written;
        }
        return;
    }
    if (mapped == MAP_FAILED)
        fail(errno);
    setStoreHandler();
    StoreGuard guard;
    guard.start = static_cast<const char *>(mapped);
    guard.end = guard.start + span;
    volatile qsizetype stored = 0; // read again after a jump back
    if (sigsetjmp(guard.back, 0) == 0) {
        activeStore.store(&guard, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        for (const Piece &piece : pieces) {
            if (!withinLimit(piece))
                break;
            std::memcpy(static_cast<char *>(mapped) + (piece.offset - start), piece.bytes,
                        static_cast<size_t>(piece.length));
            stored = stored + 1;
        }
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeStore.store(nullptr, std::memory_order_relaxed);
    ::munmap(mapped, span);
    written = stored;
    if (written < static_cast<qsizetype>(pieces.size())) {
        if (!withinLimit(pieces[static_cast<size_t>(written)]))
            fail(EFBIG);
        struct stat info {};
        if (::fstat(descriptor(m_handle), &info) == 0 && info.st_size < last)
            failCutShort();
        throw SaveStateError(QStringLiteral("The disk refused the write (it may be full)."));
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

QString resolved(const QString &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    if (!real)
        fail(errno);
    return QFile::decodeName(real.get());
}

std::vector<FolderEntry> entriesOf(const QString &path)
{
    std::vector<FolderEntry> entries;
    struct Closer
    {
        void operator()(DIR *folder) const { ::closedir(folder); }
    };
    const std::unique_ptr<DIR, Closer> folder(::opendir(QFile::encodeName(path).constData()));
    if (!folder)
        return entries;
    while (const dirent *entry = ::readdir(folder.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        File::Kind kind = File::Kind::Other;
        if (entry->d_type == DT_REG) {
            kind = File::Kind::Ordinary;
        } else if (entry->d_type == DT_DIR) {
            kind = File::Kind::Folder;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(folder.get()), name, &info, 0) == 0)
                kind = kindOf(info);
        }
        entries.push_back({QFile::decodeName(name), kind, name[0] == '.'});
    }
    return entries;
}

FileSnapshot snapshotOf(const QString &path)
{
    struct stat info {};
    check(::stat(QFile::encodeName(path).constData(), &info));
    return snapshotFrom(info);
}

QString userDataFolder()
{
    // As the XDG base directories say: XDG_DATA_HOME when it is an absolute path, else
    // ~/.local/share; the home from the user database where HOME is unset or relative.
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return QFile::decodeName(xdg);
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        const passwd *user = ::getpwuid(::geteuid());
        home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
    }
    if (!home.startsWith('/'))
        return {};
    return QFile::decodeName(home) + QStringLiteral("/.local/share");
}

void remove(const QString &path) noexcept
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace Quindrel::FileSystem

namespace Quindrel {

void setUpProcess()
{
    static const bool done = [] {
        // Then a write beyond the limit fails with EFBIG, and the player is told.
        std::signal(SIGXFSZ, SIG_IGN);
        struct sigaction ending {};
        ending.sa_handler = FileSystem::removeTemporariesAndEnd;
        ending.sa_flags = SA_RESETHAND;
        sigemptyset(&ending.sa_mask);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            // A signal ignored when the program started (nohup) stays ignored.
            if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
                ::sigaction(signal, &ending, nullptr);
        }
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace Quindrel
