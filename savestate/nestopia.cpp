// Nestopia's save states (.nst), and the chunks that RetroArch's Nestopia core keeps alike.

#include "savestate/nestopia.h"

#include "savestate/compression.h"
#include "savestate/formats.h"
#include "savestate/littleendian.h"
#include "savestate/saveerror.h"

namespace Quindrel {

namespace Nestopia {

namespace {

constexpr qint64 ChunkHeaderSize = 8;
constexpr qint64 CpuRamSize = 0x800;
constexpr char StoredFlag = 0;
constexpr char ZlibFlag = 1;

// The chunk tagged tag among the chunks of [start, end): its offset, and its data's length.
std::pair<qint64, qint64> findChunk(FileBytes &bytes, qint64 start, qint64 end, QByteArrayView tag)
{
    for (qint64 chunk = start; chunk + ChunkHeaderSize <= end;) {
        const QByteArray header = bytes.read(chunk, ChunkHeaderSize);
        const qint64 length = readU32le(header, 4);
        if (chunk + ChunkHeaderSize + length > end)
            break;
        if (header.left(4) == tag)
            return {chunk, length};
        chunk += ChunkHeaderSize + length;
    }
    return {-1, 0};
}

qint64 replaceRamData(QByteArray &buffer, const RamChunk &chunk, const QByteArray &data)
{
    const qint64 grown = data.size() - chunk.length;
    buffer.replace(chunk.data(), chunk.length, data);
    for (const qint64 header : {chunk.ram, chunk.cpu, chunk.state})
        writeUle(buffer, header + 4, 4, readU32le(buffer, header + 4) + grown);
    return grown;
}

} // namespace

bool startsState(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("NST\x1A", 4));
}

RamChunk findRam(FileBytes &bytes, qint64 start, qint64 end)
{
    if (start + ChunkHeaderSize > end || !startsState(bytes.read(start, 4)))
        throw SaveStateError(QStringLiteral("It holds no Nestopia save state."));
    const qint64 stateEnd = std::min(end, start + ChunkHeaderSize + readU32le(bytes.read(start, 8), 4));
    const auto [cpu, cpuLength] = findChunk(bytes, start + ChunkHeaderSize, stateEnd, QByteArrayView("CPU\0", 4));
    if (cpu < 0)
        throw SaveStateError(QStringLiteral("It holds no CPU chunk."));
    const auto [ram, ramLength] = findChunk(bytes, cpu + ChunkHeaderSize, cpu + ChunkHeaderSize + cpuLength,
                                            QByteArrayView("RAM\0", 4));
    if (ram < 0 || ramLength < 1)
        throw SaveStateError(QStringLiteral("It holds no RAM chunk of the CPU."));
    RamChunk chunk{start, cpu, ram, ramLength, false};
    const char flag = bytes.read(chunk.data(), 1)[0];
    if (flag == ZlibFlag) {
        chunk.compressed = true;
    } else if (flag != StoredFlag || ramLength != 1 + CpuRamSize) {
        throw SaveStateError(QStringLiteral("Its RAM chunk holds %1 bytes, not 2048.").arg(ramLength - 1));
    }
    return chunk;
}

qint64 storeRam(QByteArray &buffer, const RamChunk &chunk)
{
    if (chunk.data() + chunk.length > buffer.size())
        throw SaveStateError(QStringLiteral("It is cut short: it ends before the data it announces."));
    const QByteArray ram = Compression::inflate(QByteArrayView(buffer).sliced(chunk.data() + 1, chunk.length - 1),
                                                Compression::Wrapper::Zlib, CpuRamSize);
    return replaceRamData(buffer, chunk, StoredFlag + ram);
}

qint64 compressRam(QByteArray &buffer, const RamChunk &chunk)
{
    const QByteArray ram = buffer.mid(chunk.storedRam(), CpuRamSize);
    const QByteArray packed = Compression::deflate(ram, Compression::Wrapper::Zlib);
    RamChunk stored = chunk;
    stored.length = 1 + CpuRamSize;
    if (packed.size() >= CpuRamSize - 1)
        return 0; // Nestopia too stores what zlib cannot shrink
    return replaceRamData(buffer, stored, ZlibFlag + packed);
}

} // namespace Nestopia

namespace {

class NestopiaFormat final : public SaveFormat
{
public:
    QString name() const override { return QStringLiteral("Nestopia"); }
    QStringList fileNamePatterns() const override { return {QStringLiteral("*.nst")}; }
    bool recognises(QByteArrayView head, qint64 /*size*/, const QString & /*fileName*/) const override { return Nestopia::startsState(head); }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const Nestopia::RamChunk chunk = Nestopia::findRam(file, 0, file.size());
        if (!chunk.compressed)
            return {RamBlock{chunk.storedRam(), 0x0000, 0x800}, std::nullopt, {}};
        QByteArray decoded = file.readAll();
        Nestopia::storeRam(decoded, chunk);
        return {RamBlock{chunk.storedRam(), 0x0000, 0x800}, std::move(decoded), [chunk](const QByteArray &data) {
                    QByteArray file = data;
                    Nestopia::compressRam(file, chunk);
                    return file;
                }};
    }
};

} // namespace

const SaveFormat &nestopiaFormat()
{
    static const NestopiaFormat format;
    return format;
}

} // namespace Quindrel
