#pragma once

// The game's own battery save (.sav, .srm): the 8 KB of cartridge RAM, $6000-$7FFF, in which the
// game keeps three players' games in slots. Each slot has a marker byte, 0xA5 while it is valid,
// and a main copy of RAM $0777-$07A8; there is no checksum.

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

/// The text of the game's tile codes: 0xD0-0xD9 digits, 0xDA-0xF3 A to Z, 0xF4 a blank; other
/// codes show as "?".
[[nodiscard]] QString playerNameFromTiles(QByteArrayView tiles);

} // namespace Quindrel
