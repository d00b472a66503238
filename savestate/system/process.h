#pragma once

// What the program sets once for the whole process, before it touches a save state; main() calls
// it, and so do the suites that need it.

namespace Quindrel {

/// A write beyond the file-size limit (ulimit -f) fails with a message instead of ending the
/// program; the end of the program by SIGTERM, SIGINT or SIGHUP removes a save's temporary file
/// first. Calling it again does nothing.
void setUpProcess();

} // namespace Quindrel
