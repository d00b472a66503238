// Interrupts system calls as a signal would: loaded with LD_PRELOAD, it makes every other open,
// pread and pwrite of a file whose path holds $QUINDREL_EINTR_MATCH fail with EINTR before it
// starts, as a signal without SA_RESTART does on a slow file system (NFS, FUSE). Code that does
// not retry fails; code that does, works.

#include <dlfcn.h>
#include <fcntl.h>
#include <array>
#include <cerrno>
#include <cstdarg>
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

int interrupt()
{
    if (++calls % 2 == 1) {
        errno = EINTR;
        return 1;
    }
    return 0;
}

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
    if (watched && interrupt())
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
    if (fd >= 0 && fd < TrackedFds && tracked[fd] && interrupt())
        return -1;
    return real(fd, buffer, length, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pwrite(int fd, const void *buffer, size_t length, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (fd >= 0 && fd < TrackedFds && tracked[fd] && interrupt())
        return -1;
    return real(fd, buffer, length, offset);
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    if (fd >= 0 && fd < TrackedFds)
        tracked[fd] = 0;
    return real(fd);
}

} // extern "C"
