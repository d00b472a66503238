#pragma once

// A way back after a bad edit: before Quindrel first writes a file in a run, it copies the file
// as it is to its backups folder, named after the file and the time, and keeps the newest 20
// copies of each file name. Never beside the save state. A copy that cannot be made stops the write.

#include <QString>

namespace Quindrel::FileSystem {
class File;
}

namespace Quindrel::Backups {

inline constexpr int KeptPerName = 20;

/// Where the copies go: "Quindrel/backups" in the user's data folder (~/.local/share).
[[nodiscard]] QString folder();

/// Copies the file at path, open as file, unless it was copied before in this run; throws
/// SaveStateError with the reason when the copy cannot be made.
void backUpOnce(const QString &path, const FileSystem::File &file);

/// Starts afresh, as a new run of the program would: every file is copied again before its
/// first write. For the tests.
void startNewRun();

} // namespace Quindrel::Backups
