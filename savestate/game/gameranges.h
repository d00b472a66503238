#pragma once

// The values that Zelda 2 itself puts in the fields: a field outside its range is one the game
// never writes. Most fields of another game's save state lie outside them.

#include "savestate/game/fieldmap.h"

#include <array>

namespace Quindrel {

struct FieldRange
{
    Field field;
    int minimum;
    int maximum;
};

namespace Fields {
// Spells: 0 not learnt, 1 as the game writes, 8 as Quindrel writes; any other byte counts as learnt.
inline constexpr std::array GameRanges{
    FieldRange{WeaponPower, 1, 8}, FieldRange{MaxMagicPower, 1, 8}, FieldRange{MaxLife, 1, 8},
    FieldRange{Shield, 0, 8},      FieldRange{Jump, 0, 8},          FieldRange{Life, 0, 8},
    FieldRange{Fairy, 0, 8},       FieldRange{Fire, 0, 8},          FieldRange{Reflect, 0, 8},
    FieldRange{Spell, 0, 8},       FieldRange{Thunder, 0, 8},       FieldRange{CurrentMagicPower, 4, 8},
    FieldRange{CurrentLife, 4, 8}, FieldRange{Candle, 0, 1},        FieldRange{Glove, 0, 1},
    FieldRange{Raft, 0, 1},        FieldRange{Boots, 0, 1},         FieldRange{Plunger, 0, 1},
    FieldRange{Cross, 0, 1},       FieldRange{Hammer, 0, 1},        FieldRange{Key, 0, 1},
    FieldRange{Keys, 0, 9},        FieldRange{Rupees, 0, 6},
};
} // namespace Fields

} // namespace Quindrel
