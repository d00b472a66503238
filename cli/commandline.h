#pragma once

// Quindrel's verbs, which need no display: --show, --set, --check, --backups and --restore, with
// --help and --version. They print what the core's commands (savestate/commands/commands.h) give,
// and start no window and load no font.

namespace Quindrel::CommandLine {

/// Whether the arguments ask for a verb, --help or --version rather than the windows.
[[nodiscard]] bool wanted(int argc, char **argv);

/// Runs the verb on a QCoreApplication of its own and returns the exit status: 0 done (for
/// --check, nothing found), 1 --check found something, 2 refused or failed.
[[nodiscard]] int run(int argc, char **argv, const char *version);

} // namespace Quindrel::CommandLine
