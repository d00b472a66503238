#include "app/guimain.h"
#include "cli/commandline.h"
#include "savestate/system/process.h"

#ifndef Q_OS_WIN
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#endif

namespace {

#ifndef Q_OS_WIN
// The windows' module: beside the program in the build folder, in its own folder of the
// libraries once installed.
int runGuiModule(int argc, char **argv)
{
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string folder = length > 0 ? std::string(self.data(), static_cast<std::size_t>(length)) : std::string(argv[0]);
    folder.erase(folder.find_last_of('/') + 1);
    std::string error;
    for (const std::string &module : {folder + QUINDREL_GUI_MODULE, folder + QUINDREL_INSTALLED_GUI_MODULE}) {
        void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = ::dlerror();
            continue;
        }
        using Run = int (*)(int, char **, const char *);
        if (const auto run = reinterpret_cast<Run>(::dlsym(handle, "quindrelRunGui")))
            return run(argc, argv, QUINDREL_VERSION);
        error = ::dlerror();
    }
    std::fprintf(stderr, "quindrel: cannot open the windows: %s\n", error.c_str());
    return 2;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    Quindrel::setUpProcess();
    // The verbs, --help and --version need no display: they run before any window or font is made.
    if (Quindrel::CommandLine::wanted(argc, argv))
        return Quindrel::CommandLine::run(argc, argv, QUINDREL_VERSION);
#ifdef Q_OS_WIN
    return quindrelRunGui(argc, argv, QUINDREL_VERSION);
#else
    return runGuiModule(argc, argv);
#endif
}
