// RetroArch's save states (.state, .state1-.state9, .state.auto), also those that EmulatorJS
// downloads: "RASTATE\x01", then blocks [4-byte tag][u32 size][data padded to 8 bytes], "MEM "
// holding the core's own state and "END " closing. The core's state is Nestopia's chunks
// (its Nestopia core) or FCEUmm's blob (its FCEUmm core): "FCS\xFF", the payload's size, the
// version and 0, then FCEUX's sections. With compression on, the whole of it is wrapped in RZIP:
// "#RZIPv\x01#", u32 chunk size, u64 total size, then [u32 length][zlib] chunks.

#include "savestate/formats/compression.h"
#include "savestate/formats/fceux.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/littleendian.h"
#include "savestate/formats/nestopia.h"
#include "savestate/formats/records.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

constexpr QByteArrayView RastateMagic("RASTATE\x01", 8);
constexpr QByteArrayView RzipMagic("#RZIPv\x01#", 8);
constexpr QByteArrayView FceummMagic("FCS\xFF", 4);
// The 8-byte magic, the u32 chunk size at offset 8 and the u64 total at offset 12.
constexpr qint64 RzipHeaderSize = 20;
constexpr qint64 FceummHeaderSize = 16;
constexpr RecordLayout Blocks{RecordLayout::Tag::Fixed, 4, 8};
// A tag of 0 bytes makes each record begin with its length.
constexpr RecordLayout RzipChunks{RecordLayout::Tag::Fixed, 0, 1};

// The same rounding as RecordWalker's for Blocks, so the two must change together: 13 gives 16, 16
// stays 16 and 0 stays 0.
qint64 padded(qint64 size)
{
    return (size + 7) / 8 * 8;
}

struct Unwrapped
{
    QByteArray state;
    qint64 chunkSize = 0;
    QByteArray tail; // after the last chunk, which RetroArch never reads
};

// Inflates chunk after chunk until the header's total is reached. Keeps the chunk size and the
// bytes left over, so that rzip() and the tail can rebuild the file in the same shape.
Unwrapped unRzip(FileBytes &file)
{
    const QByteArray header = file.read(0, RzipHeaderSize);
    const qint64 chunkSize = readU32le(header, 8);
    const auto total = readUle(header, 12, 8);
    // Compared while still unsigned: a total with its top bit set would turn negative as a qint64
    // and pass.
    if (total > static_cast<std::uint64_t>(LargestSaveState))
        throw SaveStateError(QStringLiteral("Its compressed data unpacks to more than %1 MB, more than any save state "
                                            "holds, so it is no save state of the NES. Choose the state that the "
                                            "emulator saved.")
                                 .arg((LargestSaveState >> 20)));
    // A chunk size of 0 would also keep rzip()'s loop from ever advancing.
    if (chunkSize <= 0 || chunkSize > LargestSaveState)
        throw SaveStateError(QStringLiteral("Its RZIP header is damaged. Save the state again in the emulator."));
    Unwrapped unwrapped{{}, chunkSize, {}};
    RecordWalker chunks(file, RzipHeaderSize, file.size(), RzipChunks);
    // A total of 0 reads no chunk and leaves everything after the header to the tail. Each chunk
    // takes at least its 4 length bytes, so even chunks that inflate to nothing end the loop.
    while (unwrapped.state.size() < static_cast<qint64>(total)) {
        const std::optional<Record> chunk = chunks.next();
        if (!chunk)
            FileBytes::throwCutShort();
        // The last argument is the smaller of the chunk size and what the total still lacks: a
        // total of 300000 in chunks of 131072 gives 131072, 131072 and then 37856.
        unwrapped.state += Compression::inflate(file.read(chunk->data, chunk->length), Compression::Wrapper::Zlib,
                                                std::min<qint64>(chunkSize, static_cast<qint64>(total) - unwrapped.state.size()));
    }
    unwrapped.tail = file.read(chunks.position(), file.size() - chunks.position());
    return unwrapped;
}

QByteArray rzip(const QByteArray &data, qint64 chunkSize)
{
    // The eight zero bytes hold the place of the total, which the next line fills with the
    // uncompressed size.
    QByteArray file = RzipMagic.toByteArray() + u32le(static_cast<std::uint32_t>(chunkSize)) + QByteArray(8, '\0');
    writeUle(file, 12, 8, static_cast<std::uint64_t>(data.size()));
    for (qint64 at = 0; at < data.size(); at += chunkSize) {
        const QByteArray packed = Compression::deflate(QByteArrayView(data).sliced(at, std::min(chunkSize, data.size() - at)),
                                                       Compression::Wrapper::Zlib);
        file += u32le(static_cast<std::uint32_t>(packed.size())) + packed;
    }
    return file;
}

// The "MEM " block of a RASTATE.
Record findMemory(FileBytes &bytes)
{
    if (bytes.read(0, RastateMagic.size()) != RastateMagic)
        throw SaveStateError(QStringLiteral("It holds no RetroArch save state. Choose the state that the emulator saved."));
    std::optional<Record> memory;
    RecordWalker blocks(bytes, RastateMagic.size(), bytes.size(), Blocks);
    while (const std::optional<Record> block = blocks.next()) {
        // Blocks after the closing one are not examined, so a second MEM block there is not
        // refused. A region that ends without a closing block is accepted as well.
        if (block->tag == "END ")
            break;
        if (block->tag != "MEM ")
            continue;
        if (memory)
            refuseMoreThanOne("MEM block", QStringLiteral("RetroArch"));
        memory = block;
    }
    if (!memory)
        throw SaveStateError(QStringLiteral("It holds no state of the emulated machine (no MEM block), so it is "
                                            "damaged. Save the state again in the emulator."));
    return *memory;
}

// Where the CPU RAM lies in the core's state that memory holds.
struct CoreRam
{
    qint64 ram = 0;
    std::optional<Nestopia::RamChunk> nestopia; // the Nestopia core's RAM chunk, when it is that core
};

// Tells the cores apart by the first four bytes of their state. The offsets it returns count from
// the start of bytes, not of the MEM block.
CoreRam findCoreRam(FileBytes &bytes, const Record &memory)
{
    // A block shorter than four bytes gives a shorter head, which cannot equal FCEUmm's magic.
    const QByteArray head = bytes.read(memory.data, std::min<qint64>(memory.length, 4));
    if (head == FceummMagic) {
        if (memory.length < FceummHeaderSize)
            FileBytes::throwCutShort();
        const qint64 payload = readU32le(bytes.read(memory.data + 4, 4), 0);
        // The payload may be shorter than the block: in a block of 10016 bytes, up to 10000 are
        // accepted, and what follows the payload is not searched.
        if (payload > memory.length - FceummHeaderSize)
            FileBytes::throwCutShort();
        const qint64 start = memory.data + FceummHeaderSize;
        return {Fceux::findRam(bytes, start, start + payload, QStringLiteral("RetroArch's FCEUmm core")), std::nullopt};
    }
    if (!Nestopia::startsState(head))
        throw SaveStateError(QStringLiteral("It is a state of a RetroArch core that Quindrel does not read: only its "
                                            "Nestopia and FCEUmm cores' states hold the NES's RAM where Quindrel "
                                            "finds it. Save the game with one of those cores."));
    const Nestopia::RamChunk chunk = Nestopia::findRam(bytes, memory.data, memory.data + memory.length);
    return {chunk.storedRam(), chunk};
}

class RetroArchFormat final : public SaveFormat
{
public:
    const FormatDescription &description() const override
    {
        // Listing both magics brings plain and wrapped files to the same locate(), which tells
        // them apart again.
        static const FormatDescription format{
            QStringLiteral("RetroArch"),
            {QStringLiteral("*.state"), QStringLiteral("*.state.auto"), QStringLiteral("*.state1"),
             QStringLiteral("*.state2"), QStringLiteral("*.state3"), QStringLiteral("*.state4"),
             QStringLiteral("*.state5"), QStringLiteral("*.state6"), QStringLiteral("*.state7"),
             QStringLiteral("*.state8"), QStringLiteral("*.state9")},
            {RastateMagic.toByteArray(), RzipMagic.toByteArray()},
            -1,
            QStringLiteral("application/x-retroarch-savestate"),
            {{"RetroArch", nullptr, FolderBase::XdgConfigHome, "retroarch", "states", "saves"}},
            // Windows: the installer's folder, or the user's application data.
            {{"RetroArch", nullptr, FolderBase::SystemDrive, "RetroArch-Win64", "states", "saves"},
             {"RetroArch", nullptr, FolderBase::AppData, "RetroArch", "states", "saves"}},
            6, // last: its cores and hosts follow its name
            QStringLiteral("its Nestopia and FCEUmm cores"),
            {QStringLiteral("EmulatorJS")},
        };
        return format;
    }

    // Takes one of two ways. RAM stored plainly in an unwrapped file is reported at its file
    // offset, with nothing decoded and no encode function. Otherwise the whole state is decoded, a
    // compressed RAM chunk is expanded in it, and encode undoes those steps in reverse order.
    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const bool wrapped = file.read(0, RzipMagic.size()) == RzipMagic;
        if (!wrapped) {
            const CoreRam core = findCoreRam(file, findMemory(file));
            if (!core.nestopia || !core.nestopia->compressed)
                return {RamBlock{core.ram, 0x0000, CpuRamSize}, std::nullopt, {}};
        }
        // An unwrapped file gets here only when its Nestopia RAM chunk is compressed. Its chunk
        // size of 0 is never used, as encode calls rzip() for wrapped files alone.
        Unwrapped unwrapped = wrapped ? unRzip(file) : Unwrapped{file.readAll(), 0, {}};
        QByteArray &decoded = unwrapped.state;
        // Holds the bytes as they were before storeRam() changes decoded. The offsets found here
        // stay usable, because the MEM block's data starts before the place that grows.
        MemoryBytes bytes(decoded);
        const Record memory = findMemory(bytes);
        const CoreRam core = findCoreRam(bytes, memory);
        const std::optional<Nestopia::RamChunk> chunk = core.nestopia;
        const bool stored = chunk && chunk->compressed;
        // storeRam() runs first, as an argument, and returns by how much the state grew;
        // resizeMemory() then finds the data already moved.
        if (stored)
            resizeMemory(decoded, memory.data, memory.length, Nestopia::storeRam(decoded, *chunk));
        // The function captures by value, since it is called after these locals are gone.
        return {RamBlock{core.ram, 0x0000, CpuRamSize}, std::move(decoded),
                [chunk, stored, memory = memory.data, wrapped, chunkSize = unwrapped.chunkSize,
                 tail = unwrapped.tail](const QByteArray &data) {
                    QByteArray state = data;
                    if (stored) {
                        // Reads the size from the MEM header, where resizeMemory() wrote the
                        // expanded one, and does so before compressRam() changes the data.
                        const qint64 size = readU32le(state, memory - 4);
                        resizeMemory(state, memory, size, Nestopia::compressRam(state, *chunk));
                    }
                    // The tail goes back unchanged behind the new chunks.
                    return wrapped ? rzip(state, chunkSize) + tail : state;
                }};
    }

private:
    // After the core's state inside the MEM block grew by grown bytes: its size and padding.
    static void resizeMemory(QByteArray &state, qint64 memory, qint64 size, qint64 grown)
    {
        // Works for shrinking too, with a negative grown. From 13 bytes grown by 6, the size
        // becomes 19 and the padding goes from 3 bytes to 5, so that the next block starts 24
        // bytes after memory, where a walker expects it.
        const qint64 newSize = size + grown;
        writeUle(state, memory - 4, 4, static_cast<std::uint64_t>(newSize));
        const qint64 oldPadding = padded(size) - size;
        const qint64 newPadding = padded(newSize) - newSize;
        // The old padding now follows the resized data, so it is found at the new size but has the
        // old length.
        state.replace(memory + newSize, oldPadding, QByteArray(newPadding, '\0'));
    }
};

} // namespace

const SaveFormat &retroArchFormat()
{
    // One instance serves all callers; it has no fields, and locate() keeps its results in what it
    // returns.
    static const RetroArchFormat format;
    return format;
}

} // namespace Quindrel
