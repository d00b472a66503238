// RetroArch's save states (.state, .state1-.state9, .state.auto) of its Nestopia core:
// "RASTATE\x01", then blocks [4-byte tag][u32 size][data padded to 8 bytes], "MEM " holding the
// core's own state (Nestopia's chunks) and "END " closing. With compression on, the whole of it is
// wrapped in RZIP: "#RZIPv\x01#", u32 chunk size, u64 total size, then [u32 length][zlib] chunks.

#include "savestate/compression.h"
#include "savestate/formats.h"
#include "savestate/littleendian.h"
#include "savestate/nestopia.h"
#include "savestate/saveerror.h"

namespace Quindrel {

namespace {

constexpr QByteArrayView RastateMagic("RASTATE\x01", 8);
constexpr QByteArrayView RzipMagic("#RZIPv\x01#", 8);
constexpr qint64 RzipHeaderSize = 20;
constexpr qint64 BlockHeaderSize = 8;

qint64 padded(qint64 size)
{
    return (size + 7) / 8 * 8;
}

QByteArray unRzip(FileBytes &file)
{
    const QByteArray header = file.read(0, RzipHeaderSize);
    const qint64 chunkSize = readU32le(header, 8);
    const auto total = static_cast<qint64>(readUle(header, 12, 8));
    if (total > Compression::MaximumSize || chunkSize <= 0)
        throw SaveStateError(QStringLiteral("Its RZIP header is damaged."));
    QByteArray data;
    for (qint64 at = RzipHeaderSize; data.size() < total;) {
        const qint64 length = readU32le(file.read(at, 4), 0);
        data += Compression::inflate(file.read(at + 4, length), Compression::Wrapper::Zlib,
                                     std::min(chunkSize, total - data.size()));
        at += 4 + length;
    }
    return data;
}

QByteArray rzip(const QByteArray &data, qint64 chunkSize)
{
    QByteArray file = RzipMagic.toByteArray() + u32le(static_cast<std::uint32_t>(chunkSize)) + QByteArray(8, '\0');
    writeUle(file, 12, 8, static_cast<std::uint64_t>(data.size()));
    for (qint64 at = 0; at < data.size(); at += chunkSize) {
        const QByteArray packed = Compression::deflate(QByteArrayView(data).sliced(at, std::min(chunkSize, data.size() - at)),
                                                       Compression::Wrapper::Zlib);
        file += u32le(static_cast<std::uint32_t>(packed.size())) + packed;
    }
    return file;
}

// The "MEM " block of a RASTATE: its data's offset and size.
std::pair<qint64, qint64> findMemory(FileBytes &bytes)
{
    if (bytes.read(0, RastateMagic.size()) != RastateMagic)
        throw SaveStateError(QStringLiteral("It holds no RetroArch save state."));
    for (qint64 block = RastateMagic.size(); block + BlockHeaderSize <= bytes.size();) {
        const QByteArray header = bytes.read(block, BlockHeaderSize);
        const qint64 size = readU32le(header, 4);
        if (header.left(4) == "MEM ") {
            if (block + BlockHeaderSize + size > bytes.size())
                break;
            return {block + BlockHeaderSize, size};
        }
        if (header.left(4) == "END ")
            break;
        block += BlockHeaderSize + padded(size);
    }
    throw SaveStateError(QStringLiteral("It holds no state of the emulated machine (no MEM block)."));
}

class RetroArchFormat final : public SaveFormat
{
public:
    QString name() const override { return QStringLiteral("RetroArch"); }
    QStringList fileNamePatterns() const override { return {QStringLiteral("*.state*")}; }
    bool recognises(QByteArrayView head, qint64 /*size*/, const QString & /*fileName*/) const override
    {
        return head.startsWith(RastateMagic) || head.startsWith(RzipMagic);
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const bool wrapped = file.read(0, RzipMagic.size()) == RzipMagic;
        if (!wrapped) {
            const auto [memory, size] = findMemory(file);
            const Nestopia::RamChunk chunk = Nestopia::findRam(file, memory, memory + size);
            if (!chunk.compressed)
                return {RamBlock{chunk.storedRam(), 0x0000, 0x800}, std::nullopt, {}};
        }
        const qint64 chunkSize = wrapped ? readU32le(file.read(8, 4), 0) : 0;
        QByteArray decoded = wrapped ? unRzip(file) : file.readAll();
        MemoryBytes bytes(decoded);
        const std::pair<qint64, qint64> block = findMemory(bytes);
        const qint64 memory = block.first;
        const qint64 size = block.second;
        const Nestopia::RamChunk chunk = Nestopia::findRam(bytes, memory, memory + size);
        if (chunk.compressed)
            resizeMemory(decoded, memory, size, Nestopia::storeRam(decoded, chunk));
        return {RamBlock{chunk.storedRam(), 0x0000, 0x800}, std::move(decoded),
                [chunk, memory, wrapped, chunkSize](const QByteArray &data) {
                    QByteArray state = data;
                    if (chunk.compressed) {
                        const qint64 size = readU32le(state, memory - 4);
                        resizeMemory(state, memory, size, Nestopia::compressRam(state, chunk));
                    }
                    return wrapped ? rzip(state, chunkSize) : state;
                }};
    }

private:
    // After the core's state inside the MEM block grew by grown bytes: its size and padding.
    static void resizeMemory(QByteArray &state, qint64 memory, qint64 size, qint64 grown)
    {
        const qint64 newSize = size + grown;
        writeUle(state, memory - 4, 4, static_cast<std::uint64_t>(newSize));
        const qint64 oldPadding = padded(size) - size;
        const qint64 newPadding = padded(newSize) - newSize;
        state.replace(memory + newSize, oldPadding, QByteArray(newPadding, '\0'));
    }
};

} // namespace

const SaveFormat &retroArchFormat()
{
    static const RetroArchFormat format;
    return format;
}

} // namespace Quindrel
