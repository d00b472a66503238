#pragma once

// The places that the open dialog's drive list offers: the mounted disks, the home folder, and the
// folders where the emulators keep their states and battery saves, as they do on this system.

#include <QString>
#include <QList>

struct SaveFolder
{
    QString label; // as the list shows it
    QString path;
};

/// The mount points of disks (devices under /dev), read from the mount table: no volume is asked
/// anything, so that a mount that does not answer cannot hold the dialog up.
[[nodiscard]] QStringList mountPoints(const QString &mountTable = QStringLiteral("/proc/self/mounts"));

/// The root, the other mount points, the home folder and each emulator's folders that exist.
[[nodiscard]] QList<SaveFolder> saveFolders();
