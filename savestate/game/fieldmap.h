#pragma once

// Where every value that Quindrel edits lies in the game's CPU RAM ($0000-$07FF). Each format
// finds that RAM in its files (see saveformat.h); a NESticle state keeps it at file offset 0x2000,
// so there a field lies at 0x2000 + its address. Bytes that this table does not list are never
// written. A flag that the game keeps in one bit of a byte is a BitField: the byte and its mask;
// Quindrel changes only that bit.

#include <array>
#include <cstdint>
#include <string_view>

namespace Quindrel {

struct Field
{
    std::string_view name;
    std::uint16_t address; // in the game's CPU RAM
    int width;             // in bytes: 1, or 2 for Experience

    [[nodiscard]] constexpr int end() const { return address + width; }
    /// The largest value the field can hold: 255 for a byte, 65535 for a word.
    [[nodiscard]] constexpr int maximum() const { return width == 1 ? 0xFF : 0xFFFF; }
};

/// One bit of a byte field: a flag among others that the game keeps in the same byte.
struct BitField
{
    std::string_view name;
    Field byte;
    std::uint8_t mask;
};

namespace Fields {
inline constexpr Field Experience{"Experience", 0x0775, 2};
inline constexpr Field WeaponPower{"Weapon Power", 0x0777, 1};
inline constexpr Field MaxMagicPower{"Max Magic Power", 0x0778, 1};
inline constexpr Field MaxLife{"Max Life", 0x0779, 1};
inline constexpr Field Shield{"Shield", 0x077B, 1};
inline constexpr Field Jump{"Jump", 0x077C, 1};
inline constexpr Field Life{"Life", 0x077D, 1};
inline constexpr Field Fairy{"Fairy", 0x077E, 1};
inline constexpr Field Fire{"Fire", 0x077F, 1};
inline constexpr Field Reflect{"Reflect", 0x0780, 1};
inline constexpr Field Spell{"Spell", 0x0781, 1};
inline constexpr Field Thunder{"Thunder", 0x0782, 1};
inline constexpr Field CurrentMagicPower{"Current Magi Pwr", 0x0783, 1};
inline constexpr Field CurrentLife{"Current Life", 0x0784, 1};
inline constexpr Field Candle{"Candle", 0x0785, 1};
inline constexpr Field Glove{"Glove", 0x0786, 1};
inline constexpr Field Raft{"Raft", 0x0787, 1};
inline constexpr Field Boots{"Boots", 0x0788, 1};
inline constexpr Field Plunger{"Plunger", 0x0789, 1};
inline constexpr Field Cross{"Cross", 0x078A, 1};
inline constexpr Field Hammer{"Hammer", 0x078B, 1};
inline constexpr Field Key{"Key", 0x078C, 1};
inline constexpr Field Keys{"Keys", 0x0793, 1};
inline constexpr Field Rupees{"Rupees", 0x0794, 1};
inline constexpr Field StabTechniques{"Stab techniques", 0x0796, 1};

// The quest: what the game keeps beside the statistics and items. Lives and the meters' points
// are in play only: the battery save keeps neither.
inline constexpr Field Lives{"Lives", 0x0700, 1};
inline constexpr Field MagicPoints{"Magic points", 0x0773, 1};
inline constexpr Field LifePoints{"Life points", 0x0774, 1};
// 0, or the palace's number once its crystal is placed.
inline constexpr Field Palace1{"Palace 1's crystal", 0x078D, 1};
inline constexpr Field Palace2{"Palace 2's crystal", 0x078E, 1};
inline constexpr Field Palace3{"Palace 3's crystal", 0x078F, 1};
inline constexpr Field Palace4{"Palace 4's crystal", 0x0790, 1};
inline constexpr Field Palace5{"Palace 5's crystal", 0x0791, 1};
inline constexpr Field Palace6{"Palace 6's crystal", 0x0792, 1};
// One byte of story flags per town ($0797-$079E); the quest items and the basement are bits of them.
inline constexpr Field TownFlags2{"Town flags 2", 0x0798, 1};
inline constexpr Field TownFlags3{"Town flags 3", 0x0799, 1};
inline constexpr Field TownFlags4{"Town flags 4", 0x079A, 1};
inline constexpr Field TownFlags5{"Town flags 5", 0x079B, 1};
inline constexpr Field TownFlags6{"Town flags 6", 0x079C, 1};
inline constexpr Field TownFlags7{"Town flags 7", 0x079D, 1};
inline constexpr Field Continues{"Continues", 0x079F, 1};
inline constexpr Field Quest{"Quest", 0x07A0, 1};
// The player's name: eight of the game's tiles (see playername.h).
inline constexpr Field Name1{"Name, letter 1", 0x07A1, 1};
inline constexpr Field Name2{"Name, letter 2", 0x07A2, 1};
inline constexpr Field Name3{"Name, letter 3", 0x07A3, 1};
inline constexpr Field Name4{"Name, letter 4", 0x07A4, 1};
inline constexpr Field Name5{"Name, letter 5", 0x07A5, 1};
inline constexpr Field Name6{"Name, letter 6", 0x07A6, 1};
inline constexpr Field Name7{"Name, letter 7", 0x07A7, 1};
inline constexpr Field Name8{"Name, letter 8", 0x07A8, 1};

inline constexpr std::array<Field, 6> Palaces{Palace1, Palace2, Palace3, Palace4, Palace5, Palace6};
inline constexpr std::array<Field, 8> Name{Name1, Name2, Name3, Name4, Name5, Name6, Name7, Name8};

inline constexpr BitField Trophy{"Trophy", TownFlags2, 0x10};
inline constexpr BitField Mirror{"Mirror", TownFlags3, 0x01};
inline constexpr BitField BagusNote{"Bagu's note", TownFlags4, 0x08};
inline constexpr BitField Medicine{"Medicine", TownFlags4, 0x40};
inline constexpr BitField WaterOfLife{"Water of Life", TownFlags5, 0x01};
inline constexpr BitField Child{"Child", TownFlags6, 0x20};
inline constexpr BitField Basement{"New Kasuto's basement", TownFlags7, 0x08};
// The stab techniques: two bits of a byte whose other bits are story flags.
inline constexpr BitField DownwardStab{"Downward Stab", StabTechniques, 0x10};
inline constexpr BitField UpwardStab{"Upward Stab", StabTechniques, 0x04};
inline constexpr std::uint8_t StabBits = DownwardStab.mask | UpwardStab.mask;
} // namespace Fields

inline constexpr std::array FieldMap{
    Fields::Experience, Fields::WeaponPower, Fields::MaxMagicPower, Fields::MaxLife,
    Fields::Shield,     Fields::Jump,        Fields::Life,          Fields::Fairy,
    Fields::Fire,       Fields::Reflect,     Fields::Spell,         Fields::Thunder,
    Fields::CurrentMagicPower, Fields::CurrentLife,
    Fields::Candle,     Fields::Glove,       Fields::Raft,          Fields::Boots,
    Fields::Plunger,    Fields::Cross,       Fields::Hammer,        Fields::Key,
    Fields::Keys,       Fields::Rupees,      Fields::StabTechniques,
    // The Quest editor's, after those of the first four editors.
    Fields::Lives,      Fields::MagicPoints, Fields::LifePoints,
    Fields::Palace1,    Fields::Palace2,     Fields::Palace3,       Fields::Palace4,
    Fields::Palace5,    Fields::Palace6,
    Fields::TownFlags2, Fields::TownFlags3,  Fields::TownFlags4,    Fields::TownFlags5,
    Fields::TownFlags6, Fields::TownFlags7,
    Fields::Continues,  Fields::Quest,
    Fields::Name1,      Fields::Name2,       Fields::Name3,         Fields::Name4,
    Fields::Name5,      Fields::Name6,       Fields::Name7,         Fields::Name8,
};

/// One past the last address of the map.
inline constexpr int FieldMapEnd = [] {
    int end = 0;
    for (const Field &field : FieldMap)
        end = field.end() > end ? field.end() : end;
    return end;
}();
static_assert(FieldMapEnd == 0x07A9);

/// One past the stab techniques, the last field of the first four editors: a save state must hold
/// the RAM up to here to be taken. A NESticle state cut shorter than FieldMapEnd lacks some of the
/// quest's fields, and the Quest editor disables those.
inline constexpr int RequiredFieldsEnd = Fields::StabTechniques.end();
static_assert(RequiredFieldsEnd == 0x0797);

} // namespace Quindrel
