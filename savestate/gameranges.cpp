#include "savestate/gameranges.h"

#include "savestate/savestatefile.h"

namespace Quindrel {

bool looksLikeAnotherGame(SaveStateFile &file)
{
    int kept = 0;
    int outside = 0;
    for (const FieldRange &range : Fields::GameRanges) {
        if (!file.holds(range.field))
            continue;
        ++kept;
        const int value = file.readNumber(range.field);
        outside += value < range.minimum || value > range.maximum ? 1 : 0;
    }
    return outside * 2 > kept;
}

} // namespace Quindrel
