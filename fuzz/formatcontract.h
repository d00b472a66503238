#pragma once

// What every format must do with any bytes, checked by the fuzzer and by tst_formats alike: it
// either refuses them with a reason, or finds a RAM block that lies inside the data and holds the
// stab byte; where it decoded the data, a change encoded again must be found again, the changed
// byte with it, and the rest of the decoded data as it was. A crash, a hang or a read out of
// bounds shows as such (under the sanitizers in the fuzzer).

#include "savestate/formats/formats.h"
#include "savestate/game/fieldmap.h"
#include "savestate/game/saveerror.h"

#include <QString>

namespace FormatContract {

inline constexpr std::uint16_t StabTechniques = Quindrel::Fields::StabTechniques.address;

/// Empty where format keeps its contract on bytes at slot; else what it broke.
[[nodiscard]] inline QString check(const Quindrel::SaveFormat &format, const QByteArray &bytes, int slot)
{
    Quindrel::Located located;
    try {
        Quindrel::MemoryBytes file(bytes);
        located = format.locate(file, slot);
    } catch (const Quindrel::SaveStateError &error) {
        return error.message().isEmpty() ? QStringLiteral("refused without a reason") : QString();
    }
    const qint64 extent = located.decoded ? located.decoded->size() : bytes.size();
    if (located.ram.offset < 0 || located.ram.offset + located.ram.size > extent)
        return QStringLiteral("its RAM block lies outside the data");
    if (!located.ram.holds(StabTechniques, 1))
        return QStringLiteral("its RAM block holds no stab byte");
    if (!located.decoded)
        return {};

    QByteArray changed = *located.decoded;
    const qint64 at = located.ram.offsetOf(StabTechniques);
    changed[at] = static_cast<char>(changed.at(at) ^ 0x14);
    QByteArray encoded;
    try {
        encoded = located.encode(changed);
    } catch (const Quindrel::SaveStateError &) {
        return {}; // refused to pack, with a reason: nothing would be written
    }
    try {
        Quindrel::MemoryBytes again(encoded);
        const Quindrel::Located reread = format.locate(again, slot);
        const QByteArray &data = reread.decoded ? *reread.decoded : encoded;
        if (reread.ram.offsetOf(StabTechniques) >= data.size() || data.at(reread.ram.offsetOf(StabTechniques)) != changed.at(at))
            return QStringLiteral("the changed byte is not found again");
        if (reread.decoded && *reread.decoded != changed)
            return QStringLiteral("the data decoded again differs from the data encoded");
    } catch (const Quindrel::SaveStateError &error) {
        return QStringLiteral("what it encoded is refused: ") + error.message();
    }
    return {};
}

} // namespace FormatContract
