// What emscripten's C library declares and does not define, for the suites built for node: the
// cases that call it run in a forked child, which node has not, and are left out (CMakeLists.txt).
#include <cerrno>

extern "C" int prctl(int /*option*/, ...)
{
    errno = ENOSYS;
    return -1;
}
