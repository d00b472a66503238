#pragma once

// A way back after a bad edit: before Quindrel first writes a file in a run, it copies the file
// as it is to its backups folder, and keeps the newest 20 copies of each file; a file that another
// program changed or replaced since is copied again before Quindrel writes it. The copies of one
// file, known by its full path (links followed), have a folder of their own named after the file,
// the player's alone; each copy is named by its number in the order the copies were made and the
// time it was made, in UTC, and keeps the file's extension. The order is the numbers', whatever
// the clock said. Never beside the save state. A copy that cannot be made stops the write.

#include "savestate/system/filesystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace Quindrel::Backups {

inline constexpr int KeptPerFile = 20;

/// One copy of a file.
struct Copy
{
    QString path;
    QDateTime time; // when it was made, in UTC
    qint64 size = 0;
};

/// Where the copies go: "Quindrel/backups" in the user's data folder (~/.local/share, or
/// XDG_DATA_HOME when it is an absolute path); empty where the user has no data folder.
[[nodiscard]] QString folder();

/// The folder of the copies of the file at path.
[[nodiscard]] QString folderOf(const QString &path);

/// The copies of the file at path, the newest first.
[[nodiscard]] QList<Copy> copiesOf(const QString &path);

/// One version of a file: what it was, and the bytes it held then. Both tell it: on a file system
/// that keeps times in whole seconds, another program's save at the same size in the same second
/// leaves the snapshot as it was.
struct Version
{
    FileSnapshot snapshot;
    QByteArray bytes;
};

/// Copies the file at path, open as file and seen as seen when it was opened, unless that version
/// of it was copied before in this run or is Quindrel's own (see wrote()); throws SaveStateError
/// with the reason when the copy cannot be made, or when the file has grown past largest bytes,
/// the most that the caller would have taken. (The caller writes the file only if it still holds
/// seen's bytes.)
void backUpOnce(const QString &path, const FileSystem::File &file, const Version &seen, qint64 largest);

/// Copies the file at path as backUpOnce() does, even if it was copied before in this run: before
/// it is replaced by one of its copies. Returns the bytes copied: the caller replaces the file only
/// if it still holds them.
[[nodiscard]] QByteArray backUpNow(const QString &path, const FileSystem::File &file, const FileSnapshot &seen,
                                   qint64 largest);

/// The file that was before is after now, by Quindrel's own write: if before was copied (or
/// Quindrel's own), so is after, and its next write makes no copy in this run.
void wrote(const Version &before, const Version &after);

/// Starts afresh, as a new run of the program would: every file is copied again before its
/// first write. For the tests.
void startNewRun();

} // namespace Quindrel::Backups
