// FCEUX's save states (.fc0-.fc9, .fcs): a 16-byte header "FCSX", the payload's size, the
// version and the compressed size (0xFFFFFFFF when stored), then the payload, zlib-compressed
// unless stored. The payload is sections [u8 type][u32 size]; section 1, the CPU, holds chunks
// [4-byte name][u32 size][data], one of them "RAM" with the 2 KB of CPU RAM.

#include "savestate/compression.h"
#include "savestate/formats.h"
#include "savestate/littleendian.h"
#include "savestate/saveerror.h"

namespace Quindrel {

namespace {

constexpr qint64 HeaderSize = 16;
constexpr std::uint32_t Stored = 0xFFFFFFFF;
constexpr int CpuSection = 1;
constexpr qint64 CpuRamSize = 0x800;

// The offset of the CPU RAM in a payload of length bytes that starts at start.
qint64 findRam(FileBytes &bytes, qint64 start, qint64 length)
{
    const qint64 end = start + length;
    for (qint64 section = start; section + 5 <= end;) {
        const QByteArray header = bytes.read(section, 5);
        const int type = static_cast<std::uint8_t>(header[0]);
        const qint64 size = readU32le(header, 1);
        const qint64 sectionEnd = section + 5 + size;
        if (sectionEnd > end)
            break;
        if (type == CpuSection) {
            for (qint64 chunk = section + 5; chunk + 8 <= sectionEnd;) {
                const QByteArray chunkHeader = bytes.read(chunk, 8);
                const qint64 chunkSize = readU32le(chunkHeader, 4);
                if (chunkHeader.left(4) == QByteArrayView("RAM\0", 4)) {
                    if (chunkSize != CpuRamSize)
                        throw SaveStateError(QStringLiteral("Its RAM chunk holds %1 bytes, not 2048.").arg(chunkSize));
                    if (chunk + 8 + chunkSize > sectionEnd)
                        break;
                    return chunk + 8;
                }
                chunk += 8 + chunkSize;
            }
        }
        section = sectionEnd;
    }
    throw SaveStateError(QStringLiteral("It holds no RAM chunk of the CPU."));
}

class FceuxFormat final : public SaveFormat
{
public:
    QString name() const override { return QStringLiteral("FCEUX"); }
    QStringList fileNamePatterns() const override
    {
        QStringList patterns{QStringLiteral("*.fcs")};
        for (int i = 0; i <= 9; ++i)
            patterns << QStringLiteral("*.fc%1").arg(i);
        return patterns;
    }
    bool recognises(QByteArrayView head, qint64 /*size*/, const QString & /*fileName*/) const override { return head.startsWith("FCSX"); }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const QByteArray header = file.read(0, HeaderSize);
        const qint64 payloadSize = readU32le(header, 4);
        const std::uint32_t packedSize = readU32le(header, 12);
        if (packedSize == Stored) {
            if (HeaderSize + payloadSize > file.size())
                throw SaveStateError(QStringLiteral("It is cut short: it holds %1 bytes, and its header announces %2.")
                                         .arg(file.size())
                                         .arg(HeaderSize + payloadSize));
            return {RamBlock{findRam(file, HeaderSize, payloadSize), 0x0000, CpuRamSize}, std::nullopt, {}};
        }
        if (HeaderSize + packedSize > file.size())
            throw SaveStateError(QStringLiteral("It is cut short: it holds %1 bytes, and its header announces %2.")
                                     .arg(file.size())
                                     .arg(HeaderSize + qint64(packedSize)));
        if (payloadSize > Compression::MaximumSize)
            throw SaveStateError(QStringLiteral("It unpacks to more than any save state holds."));
        // The decoded data is the header and the payload, as a stored state would hold them.
        QByteArray decoded = header + Compression::inflate(file.read(HeaderSize, packedSize),
                                                           Compression::Wrapper::Zlib, payloadSize);
        MemoryBytes bytes(decoded);
        const qint64 ram = findRam(bytes, HeaderSize, payloadSize);
        return {RamBlock{ram, 0x0000, CpuRamSize}, std::move(decoded), [](const QByteArray &data) {
                    const QByteArray packed = Compression::deflate(QByteArrayView(data).sliced(HeaderSize),
                                                                   Compression::Wrapper::Zlib);
                    QByteArray file = data.left(HeaderSize) + packed;
                    writeUle(file, 12, 4, static_cast<std::uint64_t>(packed.size()));
                    return file;
                }};
    }
};

} // namespace

const SaveFormat &fceuxFormat()
{
    static const FceuxFormat format;
    return format;
}

} // namespace Quindrel
