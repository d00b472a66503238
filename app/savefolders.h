#pragma once

// The places that the open dialog's drive list offers: the mounted disks, the home folder, and the
// folders where the emulators keep their states and battery saves, as they do on this system.

#include "app/drives.h"

#include <QList>

/// The drives (app/drives.h), the home folder and each emulator's folders that exist.
[[nodiscard]] QList<SaveFolder> saveFolders();
