// What the program sets once for the whole process on Linux (process.h).

#include "savestate/system/process.h"

#include "savestate/system/calls_linux.h"

#include <csignal>

namespace Quindrel {

void setUpProcess()
{
    static const bool done = [] {
        // Then a write beyond the limit fails with EFBIG, and the player is told.
        std::signal(SIGXFSZ, SIG_IGN);
        struct sigaction ending {};
        ending.sa_handler = FileSystem::Linux::removeTemporariesAndEnd;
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
