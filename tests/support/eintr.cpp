// Interrupts system calls as a signal would: loaded with LD_PRELOAD, it makes every other open,
// pread and pwrite of a file whose path holds $QUINDREL_EINTR_MATCH (temporary files made with
// mkostemp among them) fail with EINTR before it starts, as a signal without SA_RESTART does on a
// slow file system (NFS, FUSE). Code that does not retry fails; code that does, works. At the end
// it says how many of each it interrupted, and fails the program where it interrupted none of
// one kind: the suite then tried nothing.

#include <dlfcn.h>
#include <fcntl.h>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int TrackedFds = 4096;
std::array<unsigned char, TrackedFds> tracked{};
unsigned calls;

int matches(const char *path)
{
    const char *match = std::getenv("QUINDREL_EINTR_MATCH");
    return path && match && *match && std::strstr(path, match) != nullptr;
}

enum Kind { Open, Pread, Pwrite, Kinds };
std::array<unsigned, Kinds> interrupted{};

int interrupt(Kind kind)
{
    if (++calls % 2 == 1) {
        ++interrupted[kind];
        errno = EINTR;
        return 1;
    }
    return 0;
}

// Run when the program ends normally (a child's _exit skips it).
struct Report
{
    Report() = default;
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;
    Report(Report &&) = delete;
    Report &operator=(Report &&) = delete;
    ~Report()
    {
        const char *match = std::getenv("QUINDREL_EINTR_MATCH");
        if (!match || !*match)
            return;
        std::fprintf(stderr, "eintr: interrupted %u opens, %u preads, %u pwrites\n", interrupted[Open],
                     interrupted[Pread], interrupted[Pwrite]);
        if (interrupted[Open] == 0 || interrupted[Pread] == 0 || interrupted[Pwrite] == 0) {
            std::fputs("eintr: a kind of call was never interrupted, so its retry was not tried\n", stderr);
            std::_Exit(1);
        }
    }
} report;

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's names are reserved ones
int open(const char *path, int flags, ...)
{
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int watched = matches(path);
    if (watched && interrupt(Open))
        return -1;
    const int fd = real(path, flags, mode);
    if (fd >= 0 && fd < TrackedFds)
        tracked[fd] = static_cast<unsigned char>(watched);
    return fd;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pread(int fd, void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
    if (fd >= 0 && fd < TrackedFds && tracked[fd] && interrupt(Pread))
        return -1;
    return real(fd, buffer, length, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pwrite(int fd, const void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (fd >= 0 && fd < TrackedFds && tracked[fd] && interrupt(Pwrite))
        return -1;
    return real(fd, buffer, length, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int mkostemp(char *pattern, int flags)
{
    static const auto real = next<int (*)(char *, int)>("mkostemp");
    const int fd = real(pattern, flags);
    if (fd >= 0 && fd < TrackedFds)
        tracked[fd] = static_cast<unsigned char>(matches(pattern));
    return fd;
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd < TrackedFds)
        tracked[fd] = 0;
    return real(fd);
}

} // extern "C"
