#pragma once

// The places that the open dialog's drive list offers: the mounted disks, the home folder, and the
// folders where the emulators keep their states and battery saves, as they do on this system.

#include "app/drives.h"

#include <QList>

/// The drives (app/drives.h), the home folder and each emulator's folders that exist.
[[nodiscard]] QList<SaveFolder> saveFolders();

/// Where the open dialog starts: the working directory, where the player started Quindrel. Not
/// where that is gone, nor where it is the program's own folder, as it is when Windows starts the
/// program from its Start menu: then the first emulator folder of the drive list, else the home
/// folder.
[[nodiscard]] QString startFolder();
