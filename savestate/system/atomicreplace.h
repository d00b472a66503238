#pragma once

// Replacing a file's bytes so that the file is, at every moment, either all old or all new: the
// new bytes go to a temporary file beside it, given the old one's owner, group, mode, ACL and
// extended attributes, which is written, synced and put in its place. A failure at any point, or
// the end of the program, leaves the original. Where the new file could not have all the old one
// had (another name, an owner that may not be given), the bytes go into the file itself, and the
// old ones back should that fail halfway.

#include "savestate/system/filesystem.h"

#include <QByteArray>
#include <QString>

namespace Quindrel {

/// Replaces the file at path by bytes; returns what the file is then. Refuses, with the reason,
/// when the file is no longer the one that was read as read, or has changed since: its snapshot,
/// and its bytes where readBytes gives them (nullptr: whatever it holds).
[[nodiscard]] FileSnapshot replaceFile(const QString &path, const FileSnapshot &read, const QByteArray *readBytes,
                                       const QByteArray &bytes);

} // namespace Quindrel
