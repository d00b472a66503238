#pragma once

// The values that Zelda 2 itself puts in the fields of the first four editors (items, spells,
// statistics, keys and crystals): a field outside its range is one the game never writes. Most
// fields of another game's save state lie outside them.

#include "savestate/game/fieldtable.h"

#include <algorithm>
#include <array>

namespace Quindrel {

struct FieldRange
{
    Field field;
    int minimum;
    int maximum;
};

namespace Detail {
constexpr bool isFirstFourRanged(const EditableValue &value)
{
    return value.game && value.mask == 0
        && (value.editor == Editor::Items || value.editor == Editor::Magic || value.editor == Editor::Statistics
            || value.editor == Editor::Misc);
}
} // namespace Detail

namespace Fields {
inline constexpr auto GameRanges = [] {
    std::array<FieldRange, std::ranges::count_if(EditableValues, Detail::isFirstFourRanged)> ranges{};
    std::size_t next = 0;
    for (const EditableValue &value : EditableValues) {
        if (Detail::isFirstFourRanged(value))
            ranges.at(next++) = {value.field, value.game->minimum, value.game->maximum};
    }
    return ranges;
}();
static_assert(GameRanges.size() == 23);
} // namespace Fields

} // namespace Quindrel
