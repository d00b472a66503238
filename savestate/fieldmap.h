#pragma once

// Where every value that Quindrel edits lies in the game's CPU RAM ($0000-$07FF). Each format
// finds that RAM in its files (see saveformat.h); a NESticle state keeps it at file offset 0x2000,
// so there a field lies at 0x2000 + its address. Bytes that this table does not list are never
// written.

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
} // namespace Fields

inline constexpr std::array FieldMap{
    Fields::Experience, Fields::WeaponPower, Fields::MaxMagicPower, Fields::MaxLife,
    Fields::Shield,     Fields::Jump,        Fields::Life,          Fields::Fairy,
    Fields::Fire,       Fields::Reflect,     Fields::Spell,         Fields::Thunder,
    Fields::CurrentMagicPower, Fields::CurrentLife,
    Fields::Candle,     Fields::Glove,       Fields::Raft,          Fields::Boots,
    Fields::Plunger,    Fields::Cross,       Fields::Hammer,        Fields::Key,
    Fields::Keys,       Fields::Rupees,      Fields::StabTechniques,
};

/// One past the last address of the map.
inline constexpr int FieldMapEnd = [] {
    int end = 0;
    for (const Field &field : FieldMap)
        end = field.end() > end ? field.end() : end;
    return end;
}();
static_assert(FieldMapEnd == 0x0797);

} // namespace Quindrel
