#pragma once

// Where every value that Quindrel edits lies in a NESticle save state of Zelda 2. This table is the
// whole of the file format the program knows: bytes that it does not list are never read or written.

#include <array>
#include <cstdint>
#include <string_view>

namespace Quindrel {

struct Field
{
    std::string_view name;
    std::int64_t offset; // from the start of the file, counted from 0
    int width;           // in bytes: 1, or 2 for Experience

    [[nodiscard]] constexpr std::int64_t end() const { return offset + width; }
    /// The largest value the field can hold: 255 for a byte, 65535 for a word.
    [[nodiscard]] constexpr int maximum() const { return width == 1 ? 0xFF : 0xFFFF; }
};

namespace Fields {
inline constexpr Field Experience{"Experience", 0x2775, 2};
inline constexpr Field WeaponPower{"Weapon Power", 0x2777, 1};
inline constexpr Field MaxMagicPower{"Max Magic Power", 0x2778, 1};
inline constexpr Field MaxLife{"Max Life", 0x2779, 1};
inline constexpr Field Shield{"Shield", 0x277B, 1};
inline constexpr Field Jump{"Jump", 0x277C, 1};
inline constexpr Field Life{"Life", 0x277D, 1};
inline constexpr Field Fairy{"Fairy", 0x277E, 1};
inline constexpr Field Fire{"Fire", 0x277F, 1};
inline constexpr Field Reflect{"Reflect", 0x2780, 1};
inline constexpr Field Spell{"Spell", 0x2781, 1};
inline constexpr Field Thunder{"Thunder", 0x2782, 1};
inline constexpr Field CurrentMagicPower{"Current Magi Pwr", 0x2783, 1};
inline constexpr Field CurrentLife{"Current Life", 0x2784, 1};
inline constexpr Field Candle{"Candle", 0x2785, 1};
inline constexpr Field Glove{"Glove", 0x2786, 1};
inline constexpr Field Raft{"Raft", 0x2787, 1};
inline constexpr Field Boots{"Boots", 0x2788, 1};
inline constexpr Field Plunger{"Plunger", 0x2789, 1};
inline constexpr Field Cross{"Cross", 0x278A, 1};
inline constexpr Field Hammer{"Hammer", 0x278B, 1};
inline constexpr Field Key{"Key", 0x278C, 1};
inline constexpr Field Keys{"Keys", 0x2793, 1};
inline constexpr Field Rupees{"Rupees", 0x2794, 1};
inline constexpr Field StabTechniques{"Stab techniques", 0x2796, 1};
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

/// The least size of a file that holds every field: one past the last byte of the map.
inline constexpr std::int64_t SaveStateMinimumSize = [] {
    std::int64_t end = 0;
    for (const Field &field : FieldMap)
        end = field.end() > end ? field.end() : end;
    return end;
}();
static_assert(SaveStateMinimumSize == 0x2797);

} // namespace Quindrel
