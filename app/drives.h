#pragma once

// The disks that the open dialog's drive list begins with, as the system names them: on Windows
// the drive letters with their volume labels ("c: [System]"), as Windows programs of its kind
// always showed them; elsewhere the root and the mount points of disks. One file per system
// (drives_posix.cpp, drives_windows.cpp).

#include <QList>
#include <QString>
#include <QStringList>

/// A place of the drive list.
struct SaveFolder
{
    QString label; // as the list shows it
    QString path;
};

/// The drives, in the order the list shows them.
[[nodiscard]] QList<SaveFolder> drives();

/// The mount points of disks (devices under /dev), read from the mount table: no volume is asked
/// anything, so that a mount that does not answer cannot hold the dialog up. (POSIX systems.)
[[nodiscard]] QStringList mountPoints(const QString &mountTable = QStringLiteral("/proc/self/mounts"));
