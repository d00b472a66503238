#include "cli/console.h"

#include <windows.h>

#include <cstdio>

namespace Quindrel::CommandLine {

namespace {

bool goesNowhere(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

} // namespace

void useStartingConsole()
{
    const bool output = goesNowhere(STD_OUTPUT_HANDLE);
    const bool errors = goesNowhere(STD_ERROR_HANDLE);
    if (!output && !errors)
        return;
    // A program of the windows subsystem gets no console; it may borrow its starter's.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (output)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (errors)
        (void)std::freopen("CONOUT$", "w", stderr);
}

} // namespace Quindrel::CommandLine
