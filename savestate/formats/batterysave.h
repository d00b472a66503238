#pragma once

// The game's own battery save (.sav, .srm): the 8 KB of cartridge RAM, $6000-$7FFF, in which the
// game keeps three players' games in slots. Each slot has a marker byte, 0xA5 while it is valid,
// and a main copy of RAM $0777-$07A8; there is no checksum.

#include "savestate/game/playername.h"
#include "savestate/formats/saveformat.h"

#include <QString>

#include <array>
#include <cstdint>

namespace Quindrel {

/// The marker byte of a slot that the game will load; while saving it writes others first.
inline constexpr std::uint8_t ValidSlotMarker = 0xA5;

struct BatterySlot
{
    int number = 0;              // 1 to 3
    std::uint8_t marker = 0;     // ValidSlotMarker for a valid slot
    QString playerName;          // decoded from the game's tile codes
    bool empty = false;          // the name is all blanks

    [[nodiscard]] bool usable() const { return marker == ValidSlotMarker && !empty; }
};

inline constexpr qint64 BatterySaveSize = 8192;

/// The three slots of a battery save's bytes (BatterySaveSize of them).
[[nodiscard]] std::array<BatterySlot, 3> batterySlotsOf(FileBytes &bytes);

} // namespace Quindrel
