// NESticle's save states (.sta, .st0-.st9): the 8 KB of cartridge RAM, then the 2 KB of CPU RAM
// at 0x2000, then the rest of the machine. No magic and no compression: a field lies at file
// offset 0x2000 + its address.

#include "savestate/game/fieldmap.h"
#include "savestate/formats/formats.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

constexpr qint64 CpuRamOffset = 0x2000;

class NesticleFormat final : public SaveFormat
{
public:
    // No magic: claimed by name alone.
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("NESticle"),
            {QStringLiteral("*.sta"), QStringLiteral("*.st0"), QStringLiteral("*.st1"), QStringLiteral("*.st2"),
             QStringLiteral("*.st3"), QStringLiteral("*.st4"), QStringLiteral("*.st5"), QStringLiteral("*.st6"),
             QStringLiteral("*.st7"), QStringLiteral("*.st8"), QStringLiteral("*.st9")},
            {},
            -1,
            QStringLiteral("application/x-nesticle-savestate"),
            {}, // a DOS program: its states lie beside it
            {},
            1, {}, {}, // first: Quindrel began with its states
        };
        return format;
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        constexpr qint64 minimum = CpuRamOffset + RequiredFieldsEnd;
        if (file.size() < minimum)
            throw SaveStateError(QStringLiteral("It holds %1 bytes, too few for a Zelda 2 save state (at least %2): it is "
                                                    "cut short, or no save state. Save the state again in the emulator, or "
                                                    "choose another file.")
                                     .arg(file.size())
                                     .arg(minimum));
        // A short file holds the RAM up to its end: the first editors' fields, but not always all 2 KB.
        const int held = static_cast<int>(std::min<qint64>(CpuRamSize, file.size() - CpuRamOffset));
        return {RamBlock{CpuRamOffset, 0x0000, held}, std::nullopt, {}};
    }
};

} // namespace

const SaveFormat &nesticleFormat()
{
    static const NesticleFormat format;
    return format;
}

} // namespace Quindrel
