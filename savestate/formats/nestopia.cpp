// Nestopia's save states (.nst), and the chunks that RetroArch's Nestopia core keeps alike.

#include "savestate/formats/nestopia.h"

#include "savestate/formats/compression.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/littleendian.h"
#include "savestate/formats/records.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace Nestopia {

namespace {

constexpr qint64 ChunkHeaderSize = 8;
constexpr char StoredFlag = 0;
constexpr char ZlibFlag = 1;
constexpr RecordLayout Chunks{RecordLayout::Tag::Fixed, 4, 1};

// Swaps the RAM chunk's data, flag byte included, and corrects the lengths of the three chunks
// that enclose it. chunk.length must be the length that buffer holds now. Going from 300 bytes to
// 2049 gives 1749, which is added to each length.
qint64 replaceRamData(QByteArray &buffer, const RamChunk &chunk, const QByteArray &data)
{
    const qint64 grown = data.size() - chunk.length;
    buffer.replace(chunk.data(), chunk.length, data);
    // All three headers lie before the replaced data, so their offsets still hold. The sum is made
    // in signed 64 bits, so a negative change shrinks the lengths correctly.
    for (const qint64 header : {chunk.ram, chunk.cpu, chunk.state})
        writeUle(buffer, header + 4, 4, readU32le(buffer, header + 4) + grown);
    return grown;
}

} // namespace

bool startsState(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("NST\x1A", 4));
}

// Goes down from the state to its CPU chunk and on to the RAM chunk, searching each level only
// within the bounds of the one above. The offsets returned count from the start of bytes, not from
// start.
RamChunk findRam(FileBytes &bytes, qint64 start, qint64 end)
{
    // The room for a header is tested first, so that the tag is not read past end.
    if (start + ChunkHeaderSize > end || !startsState(bytes.read(start, 4)))
        throw SaveStateError(QStringLiteral("It holds no Nestopia save state. Choose the state that the emulator saved."));
    RecordWalker states(bytes, start, end, Chunks);
    const Record state = *states.next();
    const QString emulator = QStringLiteral("Nestopia");
    const std::optional<Record> cpu =
        onlyRecord(bytes, state.data, state.end, Chunks, QByteArrayView("CPU\0", 4), "CPU chunk", emulator);
    const std::optional<Record> ram = cpu ? onlyRecord(bytes, cpu->data, cpu->end, Chunks, QByteArrayView("RAM\0", 4),
                                                       "RAM chunk of the CPU", emulator)
                                          : std::nullopt;
    // A missing CPU chunk ends here too. At least one byte is needed, as the flag is read next.
    if (!ram || ram->length < 1)
        throw SaveStateError(QStringLiteral("It holds no RAM chunk of the CPU, so it is damaged. Save the state again "
                                            "in the emulator."));
    RamChunk chunk{start, cpu->offset, ram->offset, ram->length, false};
    const char flag = bytes.read(chunk.data(), 1)[0];
    if (flag == ZlibFlag) {
        chunk.compressed = true;
    } else if (flag != StoredFlag) {
        throw SaveStateError(QStringLiteral("Its RAM chunk is marked %1, neither stored (0) nor compressed (1), so it "
                                            "is damaged. Save the state again in the emulator.")
                                 .arg(static_cast<std::uint8_t>(flag)));
    } else if (ram->length != 1 + CpuRamSize) {
        // A stored chunk has 2049 bytes with its flag, which the message leaves out of its count.
        // A compressed chunk's length varies, so its RAM is measured only when storeRam() inflates
        // it.
        throw SaveStateError(QStringLiteral("Its RAM chunk holds %1 bytes, not 2048, so it is damaged. Save the state "
                                            "again in the emulator.")
                                 .arg(ram->length - 1));
    }
    return chunk;
}

qint64 storeRam(QByteArray &buffer, const RamChunk &chunk)
{
    // sliced() below requires its range to lie inside buffer.
    if (chunk.data() + chunk.length > buffer.size())
        FileBytes::throwCutShort();
    const QByteArray ram = Compression::inflate(QByteArrayView(buffer).sliced(chunk.data() + 1, chunk.length - 1),
                                                Compression::Wrapper::Zlib, CpuRamSize);
    return replaceRamData(buffer, chunk, StoredFlag + ram);
}

// Takes the same chunk that storeRam() was given: the offsets still hold, since only bytes behind
// the RAM header have moved.
qint64 compressRam(QByteArray &buffer, const RamChunk &chunk)
{
    const QByteArray ram = buffer.mid(chunk.storedRam(), CpuRamSize);
    const QByteArray packed = Compression::deflate(ram, Compression::Wrapper::Zlib);
    // chunk.length is still that of the old compressed data, whereas buffer now holds the flag and
    // 2048 bytes.
    RamChunk stored = chunk;
    stored.length = 1 + CpuRamSize;
    // The limit is 2047: 2046 packed bytes become a chunk of 2047 with the flag, while 2047 or
    // more leave buffer as it is, already a valid stored state.
    if (packed.size() >= CpuRamSize - 1)
        return 0; // Nestopia too stores what zlib cannot shrink
    return replaceRamData(buffer, stored, ZlibFlag + packed);
}

} // namespace Nestopia

namespace {

class NestopiaFormat final : public SaveFormat
{
public:
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("Nestopia"),
            {QStringLiteral("*.nst")},
            {QByteArray("NST\x1A", 4)},
            -1,
            QStringLiteral("application/x-nestopia-savestate"),
            {{"Nestopia", nullptr, FolderBase::XdgDataHome, "nestopia", "state", "save"}},
            // Windows: Nestopia UE keeps them beside its program.
            {},
            4, {}, {},
        };
        return format;
    }

    // A stored RAM is addressed in the file itself. A compressed one is addressed in a decoded
    // copy of the whole file, at the place where storeRam() puts it, and the function returned
    // turns such a copy back into a file.
    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const Nestopia::RamChunk chunk = Nestopia::findRam(file, 0, file.size());
        if (!chunk.compressed)
            return {RamBlock{chunk.storedRam(), 0x0000, CpuRamSize}, std::nullopt, {}};
        QByteArray decoded = file.readAll();
        Nestopia::storeRam(decoded, chunk);
        // chunk is captured by value, because the function is called after locate() has returned.
        return {RamBlock{chunk.storedRam(), 0x0000, CpuRamSize}, std::move(decoded), [chunk](const QByteArray &data) {
                    QByteArray file = data;
                    Nestopia::compressRam(file, chunk);
                    return file;
                }};
    }
};

} // namespace

// Returns the same object each time, which isSaveFileName() relies on when it compares addresses.
const SaveFormat &nestopiaFormat()
{
    static const NestopiaFormat format;
    return format;
}

} // namespace Quindrel
