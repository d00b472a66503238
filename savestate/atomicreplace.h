#pragma once

// Replacing a file's bytes so that the file is, at every moment, either all old or all new: the
// new bytes go to a temporary file beside it, with the same permissions, which is written, synced
// and renamed over it. A failure at any point, or the end of the program, leaves the original.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <ctime>

namespace Quindrel {

/// The identity and last change of a file, taken when it is read.
struct FileSnapshot
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

/// Whether two snapshots show the same file, unchanged.
[[nodiscard]] inline bool sameSnapshot(const FileSnapshot &a, const FileSnapshot &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec
           && a.modified.tv_nsec == b.modified.tv_nsec;
}

/// Replaces the file at path by bytes and returns what the file is then. Refuses, with the reason,
/// when the file is no longer the one that was read as read, or has changed since.
[[nodiscard]] FileSnapshot replaceFile(const QString &path, const FileSnapshot &read, const QByteArray &bytes);

} // namespace Quindrel
