#pragma once

// The game's own battery save (.sav, .srm): the 8 KB of cartridge RAM, $6000-$7FFF, in which the
// game keeps three players' games in slots. Each slot has a marker byte, 0xA5 while it is valid,
// and a main copy of RAM $0777-$07A8; there is no checksum.

#include "savestate/playername.h"

#include <QString>

#include <array>
#include <cstdint>

namespace Quindrel {

struct BatterySlot
{
    int number = 0;              // 1 to 3
    std::uint8_t marker = 0;     // 0xA5 for a valid slot
    QString playerName;          // decoded from the game's tile codes
    bool empty = false;          // the name is all blanks

    [[nodiscard]] bool usable() const { return marker == 0xA5 && !empty; }
};

inline constexpr qint64 BatterySaveSize = 8192;

class SaveStateFile;

/// The three slots of the battery save at path; throws SaveStateError, message ready for the player.
[[nodiscard]] std::array<BatterySlot, 3> readBatterySlots(const QString &path);
/// The three slots of an open battery save.
[[nodiscard]] std::array<BatterySlot, 3> readBatterySlots(SaveStateFile &file);

} // namespace Quindrel
