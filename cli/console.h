#pragma once

// Where the verbs print: the program's own output, or on Windows, where a program of the windows
// subsystem has none, the console that it was started from.

namespace Quindrel::CommandLine {

/// Gives the process the console it was started from for its output and errors, where they go
/// nowhere yet; output already redirected (to a pipe or a file) stays where it goes.
void useStartingConsole();

} // namespace Quindrel::CommandLine
