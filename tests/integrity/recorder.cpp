// Records what a save asks of the file system, and plays the other program or the failing disk
// at chosen moments. Loaded with LD_PRELOAD into the saver; it watches the files whose paths hold
// $QUINDREL_RECORD_MATCH and appends a line per call to $QUINDREL_RECORD:
//   fchown PATH UID GID, fchmod PATH MODE (octal), pwrite PATH, fsync PATH, rename FROM TO,
//   link FROM TO.
// Faults, each once:
//   QUINDREL_REFUSE_FCHOWN=1      fchown fails with EPERM, as for a file of another owner;
//   QUINDREL_FSYNC_CHANGES=PATH   the first fsync of a temporary file changes one byte of PATH
//                                 (at its middle, the same size), as an emulator saving then;
//   QUINDREL_FSYNC_WAITS=1        the first fsync of a temporary file waits 20 s, for a signal;
//   QUINDREL_FAIL_WRITE=NAME      the first write of more than one byte to a file whose path ends
//                                 in NAME writes half its bytes, the next fails with ENOSPC;
//   QUINDREL_COARSE_TIMES=1       stat and fstat of a watched file tell its times in whole seconds
//                                 and its time of change as its time of writing, as a FAT file
//                                 system keeps them;
//   QUINDREL_MAP_CUTS=N           the Nth shared mapping of a watched file first cuts the file to
//                                 $QUINDREL_MAP_CUTS_TO bytes (0 unless set), as an emulator
//                                 starting to rewrite it then;
//   QUINDREL_NO_USER_HOME=1       getpwuid finds no user, as for one that the user database lacks.

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string pathOf(int fd)
{
    std::array<char, 4096> path{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), path.data(), path.size() - 1);
    return size > 0 ? std::string(path.data(), static_cast<size_t>(size)) : std::string();
}

bool watched(const std::string &path)
{
    const char *match = std::getenv("QUINDREL_RECORD_MATCH");
    return match && *match && path.find(match) != std::string::npos;
}

bool temporary(const std::string &path)
{
    return path.find(".quindrel-") != std::string::npos;
}

void record(const std::string &line)
{
    const char *log = std::getenv("QUINDREL_RECORD");
    if (!log)
        return;
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    static const auto realWrite = next<ssize_t (*)(int, const void *, size_t)>("write");
    const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)realWrite(fd, text.data(), text.size());
    ::close(fd);
}

// Once per process: true the first time only.
bool once(bool &done)
{
    const bool first = !done;
    done = true;
    return first;
}

void changeOneByte(const char *path)
{
    static const auto realOpen = next<int (*)(const char *, int, ...)>("open");
    static const auto realPread = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    static const auto realPwrite = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const int fd = realOpen(path, O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return;
    char byte = 0;
    const off_t middle = info.st_size / 2;
    if (realPread(fd, &byte, 1, middle) == 1) {
        byte = static_cast<char>(byte ^ 0x5A);
        (void)realPwrite(fd, &byte, 1, middle);
    }
    ::close(fd);
}

// Times as a file system keeps them that has whole seconds and no time of change of its own.
void coarsen(struct stat &info)
{
    info.st_mtim.tv_nsec = 0;
    info.st_ctim = info.st_mtim;
}

} // namespace

extern "C" {

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
int fchown(int fd, uid_t owner, gid_t group)
{
    static const auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
    const std::string path = pathOf(fd);
    if (!watched(path))
        return real(fd, owner, group);
    if (std::getenv("QUINDREL_REFUSE_FCHOWN")) {
        record("fchown " + path + " refused");
        errno = EPERM;
        return -1;
    }
    record("fchown " + path + " " + std::to_string(owner) + " " + std::to_string(group));
    return real(fd, owner, group);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int fchmod(int fd, mode_t mode)
{
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    const std::string path = pathOf(fd);
    if (watched(path)) {
        std::array<char, 16> octal{};
        std::snprintf(octal.data(), octal.size(), "%04o", static_cast<unsigned>(mode));
        record("fchmod " + path + " " + octal.data());
    }
    return real(fd, mode);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pwrite(int fd, const void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    static bool halved = false;
    static bool failed = false;
    const std::string path = pathOf(fd);
    if (!watched(path))
        return real(fd, buffer, length, offset);
    record("pwrite " + path);
    const char *name = std::getenv("QUINDREL_FAIL_WRITE");
    const bool target = name && *name && path.size() >= std::strlen(name)
                        && path.compare(path.size() - std::strlen(name), std::string::npos, name) == 0;
    if (target && length > 1 && !halved) {
        halved = true;
        return real(fd, buffer, length / 2, offset);
    }
    if (target && halved && once(failed)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, length, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    static bool changed = false;
    static bool waited = false;
    const std::string path = pathOf(fd);
    if (!watched(path))
        return real(fd);
    record("fsync " + path);
    if (temporary(path)) {
        const char *other = std::getenv("QUINDREL_FSYNC_CHANGES");
        if (other && *other && once(changed))
            changeOneByte(other);
        if (std::getenv("QUINDREL_FSYNC_WAITS") && once(waited)) {
            record("waiting");
            timespec time{20, 0};
            (void)::nanosleep(&time, nullptr);
        }
    }
    return real(fd);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int fstat(int fd, struct stat *info)
{
    static const auto real = next<int (*)(int, struct stat *)>("fstat");
    const int result = real(fd, info);
    if (result == 0 && std::getenv("QUINDREL_COARSE_TIMES") && watched(pathOf(fd)))
        coarsen(*info);
    return result;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int stat(const char *path, struct stat *info)
{
    static const auto real = next<int (*)(const char *, struct stat *)>("stat");
    const int result = real(path, info);
    if (result == 0 && std::getenv("QUINDREL_COARSE_TIMES") && watched(path))
        coarsen(*info);
    return result;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static const auto real = next<void *(*)(void *, size_t, int, int, int, off_t)>("mmap");
    static int shared = 0;
    if (fd >= 0 && (flags & MAP_SHARED) != 0 && watched(pathOf(fd))) {
        const char *cutAt = std::getenv("QUINDREL_MAP_CUTS");
        if (cutAt && ++shared == std::atoi(cutAt)) {
            record("cut " + pathOf(fd));
            const char *cutTo = std::getenv("QUINDREL_MAP_CUTS_TO");
            (void)::ftruncate(fd, cutTo ? std::atoll(cutTo) : 0);
        }
    }
    return real(address, length, protection, flags, fd, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
passwd *getpwuid(uid_t user)
{
    static const auto real = next<passwd *(*)(uid_t)>("getpwuid");
    return std::getenv("QUINDREL_NO_USER_HOME") ? nullptr : real(user);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    if (watched(from) || watched(to))
        record(std::string("rename ") + from + " " + to);
    return real(from, to);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int link(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("link");
    if (watched(from) || watched(to))
        record(std::string("link ") + from + " " + to);
    return real(from, to);
}

} // extern "C"
