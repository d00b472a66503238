// libFuzzer target for the formats: any bytes, tried as a file of every format and every slot.
// A format either refuses them with a reason, or finds a RAM block that lies inside the data and
// holds the stab byte; where it decoded the data, a change encoded again must be found again, the
// changed byte with it. Any other outcome (a crash, a hang, a read out of bounds) aborts.

#include "savestate/formats.h"
#include "savestate/saveerror.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr std::uint16_t StabTechniques = 0x0796;

void tryFormat(const Quindrel::SaveFormat &format, const QByteArray &bytes, int slot)
{
    Quindrel::Located located;
    try {
        Quindrel::MemoryBytes file(bytes);
        located = format.locate(file, slot);
    } catch (const Quindrel::SaveStateError &error) {
        require(!error.message().isEmpty());
        return;
    }
    const qint64 extent = located.decoded ? located.decoded->size() : bytes.size();
    require(located.ram.offset >= 0 && located.ram.offset + located.ram.size <= extent);
    require(located.ram.holds(StabTechniques, 1));
    if (!located.decoded)
        return;

    QByteArray changed = *located.decoded;
    const qint64 at = located.ram.offsetOf(StabTechniques);
    changed[at] = static_cast<char>(changed.at(at) ^ 0x14);
    QByteArray encoded;
    try {
        encoded = located.encode(changed);
    } catch (const Quindrel::SaveStateError &) {
        return; // refused to pack, with a reason: nothing would be written
    }
    Quindrel::MemoryBytes again(encoded);
    const Quindrel::Located reread = format.locate(again, slot); // must not throw
    const QByteArray &data = reread.decoded ? *reread.decoded : encoded;
    require(data.at(reread.ram.offsetOf(StabTechniques)) == changed.at(at));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const Quindrel::SaveFormat *format : Quindrel::formats()) {
        for (const int slot : {0, 1, 2, 3})
            tryFormat(*format, bytes, slot);
    }
    (void)Quindrel::formatOf(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), Quindrel::HeadSize)),
                             bytes.size(), QStringLiteral("fuzzed.sav"));
    return 0;
}
