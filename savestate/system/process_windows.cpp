// What the program sets once for the whole process on Windows (process.h).

#include "savestate/system/process.h"

namespace Quindrel {

// Windows sends no file-size signal, and a program ended from outside is not told: a save's
// temporary file then stays beside the save state, named after it.
void setUpProcess()
{
}

} // namespace Quindrel
