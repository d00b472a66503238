#include "cli/console.h"

namespace Quindrel::CommandLine {

void useStartingConsole()
{
    // A program started from a terminal already writes to it.
}

} // namespace Quindrel::CommandLine
