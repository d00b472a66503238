#pragma once

// The slots of a battery save on disk, for the window that lets the player choose one.

#include "savestate/formats/batterysave.h"

#include <QString>

#include <array>

namespace Quindrel {

class SaveStateFile;

/// The three slots of the battery save at path; throws SaveStateError, message ready for the player.
[[nodiscard]] std::array<BatterySlot, 3> readBatterySlots(const QString &path);
/// The three slots of an open battery save.
[[nodiscard]] std::array<BatterySlot, 3> readBatterySlots(SaveStateFile &file);

} // namespace Quindrel
