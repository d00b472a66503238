#pragma once

// Every value that a player edits, once: its key (the command line's and the page's name for it),
// where it lies (a field of fieldmap.h, and its bit where it is a flag), the window that edits it
// and how, its caption there, the values the game gives it and what it means in the game. The
// editors' rows, the range marks, the note on another game's state, the tool tips, the command
// line and the page take these from here.

#include "savestate/game/fieldmap.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Quindrel {

/// The window that edits a value; Stabs is the main window's Editors menu.
enum class Editor { Items, Magic, Statistics, Misc, Quest, Stabs };

/// How a value is shown and written.
enum class Control {
    Number,   // a text box of the field's number
    CheckBox, // a byte: 0 unticked, Checked ticked; any other byte shows ticked and is kept
    Flag,     // one bit of a byte, the others kept
    Choice,   // one of the numbers 0 to game.maximum, each with a caption of its own
    Name,     // the player's name: eight of the game's tiles from Name1 on
};

/// The values that the game itself gives a field: outside them is a value it never writes.
struct GameRange
{
    int minimum = 0;
    int maximum = 0;
    [[nodiscard]] constexpr bool holds(int value) const { return value >= minimum && value <= maximum; }
};

struct EditableValue
{
    std::string_view key;     // "attack_level"
    Field field;              // its byte, or Experience's two; for the name, its first letter
    std::uint8_t mask = 0;    // the bit of a Flag; 0 for a whole field
    Editor editor = Editor::Quest;
    Control control = Control::Number;
    std::string_view caption; // as its window names it, without a colon: "Weapon Power"
    std::optional<GameRange> game; // none where any value of the field is one the game may keep
    int checked = 0;               // what a ticked CheckBox writes
    std::string_view meaning;      // what the game keeps there: the tool tip
};

namespace Fields {
// The stab techniques: two bits of a byte whose other bits are story flags.
inline constexpr BitField DownwardStab{"Downward Stab", StabTechniques, 0x10};
inline constexpr BitField UpwardStab{"Upward Stab", StabTechniques, 0x04};
inline constexpr std::uint8_t StabBits = 0x10 | 0x04;
} // namespace Fields

namespace Detail {
using namespace Fields;
constexpr EditableValue number(std::string_view key, Field field, Editor editor, std::string_view caption,
                               std::optional<GameRange> game, std::string_view meaning)
{
    return {key, field, 0, editor, Control::Number, caption, game, 0, meaning};
}
constexpr EditableValue box(std::string_view key, Field field, Editor editor, std::string_view caption, int checked,
                            GameRange game, std::string_view meaning)
{
    return {key, field, 0, editor, Control::CheckBox, caption, game, checked, meaning};
}
constexpr EditableValue flag(std::string_view key, BitField bit, Editor editor, std::string_view caption,
                             std::string_view meaning)
{
    return {key, bit.byte, bit.mask, editor, Control::Flag, caption, std::nullopt, 0, meaning};
}
} // namespace Detail

/// In the command line's order: Experience and the levels, spells, containers, items, palaces,
/// keys and crystals, the stabs, then the rest of the quest.
inline constexpr std::array EditableValues{
    Detail::number("experience", Fields::Experience, Editor::Statistics, "Experience", std::nullopt,
                   "Experience points: 0 to 65535; a level-up subtracts its cost from them."),
    Detail::number("attack_level", Fields::WeaponPower, Editor::Statistics, "Weapon Power", GameRange{1, 8},
                   "Attack level: 1 to 8 in the game."),
    Detail::number("magic_level", Fields::MaxMagicPower, Editor::Statistics, "Max Magic Power", GameRange{1, 8},
                   "Magic level: 1 to 8 in the game."),
    Detail::number("life_level", Fields::MaxLife, Editor::Statistics, "Max Life", GameRange{1, 8},
                   "Life level: 1 to 8 in the game."),
    // Spells: 0 not learnt, 1 as the game writes, 8 as Quindrel writes; any other byte counts as learnt.
    Detail::box("shield", Fields::Shield, Editor::Magic, "Shield", 8, {0, 8}, "The spell Shield."),
    Detail::box("jump", Fields::Jump, Editor::Magic, "Jump", 8, {0, 8}, "The spell Jump."),
    Detail::box("life", Fields::Life, Editor::Magic, "Life", 8, {0, 8}, "The spell Life."),
    Detail::box("fairy", Fields::Fairy, Editor::Magic, "Fairy", 8, {0, 8}, "The spell Fairy."),
    Detail::box("fire", Fields::Fire, Editor::Magic, "Fire", 8, {0, 8}, "The spell Fire."),
    Detail::box("reflect", Fields::Reflect, Editor::Magic, "Reflect", 8, {0, 8}, "The spell Reflect."),
    Detail::box("spell", Fields::Spell, Editor::Magic, "Spell", 8, {0, 8}, "The spell Spell."),
    Detail::box("thunder", Fields::Thunder, Editor::Magic, "Thunder", 8, {0, 8}, "The spell Thunder."),
    Detail::number("magic_containers", Fields::CurrentMagicPower, Editor::Statistics, "Current Magi Pwr",
                   GameRange{4, 8},
                   "Magic containers: 4 to 8 in the game; a full magic meter holds containers x 32 - 1."),
    Detail::number("heart_containers", Fields::CurrentLife, Editor::Statistics, "Current Life", GameRange{4, 8},
                   "Heart containers: 4 to 8 in the game; a full life meter holds containers x 32 - 1."),
    Detail::box("candle", Fields::Candle, Editor::Items, "Candle", 1, {0, 1}, "The Candle."),
    Detail::box("glove", Fields::Glove, Editor::Items, "Glove", 1, {0, 1}, "The Glove."),
    Detail::box("raft", Fields::Raft, Editor::Items, "Raft", 1, {0, 1}, "The Raft."),
    Detail::box("boots", Fields::Boots, Editor::Items, "Boots", 1, {0, 1}, "The Boots."),
    Detail::box("flute", Fields::Plunger, Editor::Items, "Plunger", 1, {0, 1}, "The Flute."),
    Detail::box("cross", Fields::Cross, Editor::Items, "Cross", 1, {0, 1}, "The Cross."),
    Detail::box("hammer", Fields::Hammer, Editor::Items, "Hammer", 1, {0, 1}, "The Hammer."),
    Detail::box("magic_key", Fields::Key, Editor::Items, "Key", 1, {0, 1}, "The Magic Key."),
    // Each palace turns to stone once its crystal is placed and while its own item is held.
    Detail::box("palace_1", Fields::Palace1, Editor::Quest, "Palace 1", 1, {0, 1},
                "The crystal is placed in palace 1; the game stores 1 there. The palace turns to stone only while "
                "the Candle is held too."),
    Detail::box("palace_2", Fields::Palace2, Editor::Quest, "Palace 2", 2, {0, 2},
                "The crystal is placed in palace 2; the game stores 2 there. The palace turns to stone only while "
                "the Glove is held too."),
    Detail::box("palace_3", Fields::Palace3, Editor::Quest, "Palace 3", 3, {0, 3},
                "The crystal is placed in palace 3; the game stores 3 there. The palace turns to stone only while "
                "the Raft is held too."),
    Detail::box("palace_4", Fields::Palace4, Editor::Quest, "Palace 4", 4, {0, 4},
                "The crystal is placed in palace 4; the game stores 4 there. The palace turns to stone only while "
                "the Boots are held too."),
    Detail::box("palace_5", Fields::Palace5, Editor::Quest, "Palace 5", 5, {0, 5},
                "The crystal is placed in palace 5; the game stores 5 there. The palace turns to stone only while "
                "the Flute is held too."),
    Detail::box("palace_6", Fields::Palace6, Editor::Quest, "Palace 6", 6, {0, 6},
                "The crystal is placed in palace 6; the game stores 6 there. The palace turns to stone only while "
                "the Cross is held too."),
    Detail::number("keys", Fields::Keys, Editor::Misc, "Keys", GameRange{0, 9}, "Small keys: 0 to 9 in the game."),
    // The game has no rupees: this byte counts the crystals still to be placed.
    Detail::number("crystals_left", Fields::Rupees, Editor::Misc, "Rupees", GameRange{0, 6},
                   "Editing this value higher than it already is can cause the game to crash.\n"
                   "Crystals still to be placed in palaces: 0 to 6."),
    Detail::flag("downward_stab", Fields::DownwardStab, Editor::Stabs, "Downward Stab",
                 "The Downward Stab technique."),
    Detail::flag("upward_stab", Fields::UpwardStab, Editor::Stabs, "Upward Stab", "The Upward Stab technique."),
    Detail::number("lives", Fields::Lives, Editor::Quest, "Lives", GameRange{0, 9},
                   "Lives: 3 at every start or continue, one less at a death, game over at 0; a doll adds 1.\n"
                   "The game draws 0 to 9; above 9 it shows letters."),
    Detail::number("magic_points", Fields::MagicPoints, Editor::Quest, "Magic points", GameRange{0, 255},
                   "Magic points in the meter: 0 to a full meter, magic containers x 32 - 1 (127 with 4, 255 with 8)."),
    Detail::number("life_points", Fields::LifePoints, Editor::Quest, "Life points", GameRange{0, 255},
                   "Life points in the meter: 0 to a full meter, heart containers x 32 - 1 (127 with 4, 255 with 8).\n"
                   "The sword's beam needs a full meter."),
    Detail::flag("trophy", Fields::Trophy, Editor::Quest, "Trophy", "The Trophy is held."),
    Detail::flag("mirror", Fields::Mirror, Editor::Quest, "Mirror", "The Mirror is held."),
    Detail::flag("bagus_note", Fields::BagusNote, Editor::Quest, "Bagu's Note",
                 "Bagu's note is held: the river man builds the bridge."),
    Detail::flag("medicine", Fields::Medicine, Editor::Quest, "Medicine", "The Medicine is held."),
    Detail::flag("water_of_life", Fields::WaterOfLife, Editor::Quest, "Water of Life", "The Water of Life is held."),
    Detail::flag("child", Fields::Child, Editor::Quest, "Child", "The Child is held."),
    Detail::flag("basement", Fields::Basement, Editor::Quest, "Basement open",
                 "New Kasuto's basement is open. The game opens it only when a magic container is picked up with 7 "
                 "or more: raising the containers alone does not."),
    Detail::number("continues", Fields::Continues, Editor::Quest, "Continues", GameRange{0, 255},
                   "Times Start was pressed on the CONTINUE/SAVE screen: 0 to 255, where the game stops counting.\n"
                   "The file-select screen shows it."),
    EditableValue{"quest", Fields::Quest, 0, Editor::Quest, Control::Choice, "Quest", GameRange{0, 2}, 0,
                  "First quest: 0. Game beaten: 1, set at the ending; the next start of this game begins the second "
                  "quest, with containers, items, crystals, keys, town flags and continues as in a new game, and "
                  "levels, spells, the stab techniques and the name kept. Second quest: 2."},
    EditableValue{"name", Fields::Name1, 0, Editor::Quest, Control::Name, "Name", std::nullopt, 0,
                  "The player's name: up to 8 of the letters A to Z, the digits 0 to 9, blanks, \"-\" and \".\"; "
                  "lower case is taken as upper case."},
};

namespace Detail {
// The number written at text[at], moving at past its digits; at stays where no digit is.
constexpr int numberAt(std::string_view text, std::size_t &at)
{
    int number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = number * 10 + (text[at] - '0');
    return number;
}

// Whether text says "minimum to maximum" of range.
constexpr bool statesRange(std::string_view text, GameRange range)
{
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
            continue; // inside a number
        std::size_t at = start;
        const int minimum = numberAt(text, at);
        if (at == start || text.substr(at, 4) != " to ")
            continue;
        at += 4;
        const std::size_t second = at;
        const int maximum = numberAt(text, at);
        if (at != second && minimum == range.minimum && maximum == range.maximum)
            return true;
    }
    return false;
}

// A number that the game keeps within less than its field can hold says so in its meaning, the
// tool tip: the range in words is the row's range.
constexpr bool meaningStatesItsRange(const EditableValue &value)
{
    const bool narrower = value.game && (value.game->minimum > 0 || value.game->maximum < value.field.maximum());
    return value.control != Control::Number || !narrower || statesRange(value.meaning, *value.game);
}
} // namespace Detail
static_assert(std::ranges::all_of(EditableValues, Detail::meaningStatesItsRange));

/// The value of that key; none for a key that names none.
[[nodiscard]] constexpr const EditableValue *editableValue(std::string_view key)
{
    for (const EditableValue &value : EditableValues) {
        if (value.key == key)
            return &value;
    }
    return nullptr;
}

/// The value that the editors show for field (and bit, for a flag), as the table lists it.
[[nodiscard]] constexpr const EditableValue &editableValueOf(const Field &field, std::uint8_t mask = 0)
{
    for (const EditableValue &value : EditableValues) {
        if (value.field.address == field.address && value.mask == mask)
            return value;
    }
    throw "every edited field is in the table"; // at compile time, a call with a field outside it does not build
}

} // namespace Quindrel
