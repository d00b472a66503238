// Mednafen's save states (.mc0-.mc9): the whole file gzip-compressed unless compression is off.
// Inside, a 32-byte header "MDFNSVST" (save time, version, total size at +20, preview width and
// height at +24 and +28), the preview picture (width x height x 3 bytes), then sections
// [32-byte name][u32 size] of records [u8 name length][name][u32 size][data]; the CPU RAM is
// record "RAM" of section "CPU".

#include "savestate/compression.h"
#include "savestate/formats.h"
#include "savestate/littleendian.h"
#include "savestate/saveerror.h"

namespace Quindrel {

namespace {

constexpr qint64 HeaderSize = 32;
constexpr qint64 SectionHeaderSize = 36;
constexpr qint64 CpuRamSize = 0x800;
constexpr qint64 LargestPreviewSide = 4096;

bool startsWithMagic(QByteArrayView head)
{
    return head.startsWith("MDFNSVST");
}

bool isGzip(QByteArrayView head)
{
    return head.size() >= 2 && static_cast<std::uint8_t>(head[0]) == 0x1F && static_cast<std::uint8_t>(head[1]) == 0x8B;
}

qint64 findRam(FileBytes &bytes)
{
    const QByteArray header = bytes.read(0, HeaderSize);
    if (!startsWithMagic(header))
        throw SaveStateError(QStringLiteral("It is compressed with gzip but holds no Mednafen save state."));
    const qint64 width = readU32le(header, 24);
    const qint64 height = readU32le(header, 28);
    if (width > LargestPreviewSide || height > LargestPreviewSide)
        throw SaveStateError(QStringLiteral("Its header is damaged."));
    const qint64 end = std::min<qint64>(bytes.size(), readU32le(header, 20));
    for (qint64 section = HeaderSize + width * height * 3; section + SectionHeaderSize <= end;) {
        const QByteArray sectionHeader = bytes.read(section, SectionHeaderSize);
        const qint64 sectionEnd = section + SectionHeaderSize + readU32le(sectionHeader, 32);
        if (sectionEnd > end)
            break;
        if (QByteArrayView(sectionHeader).first(32) == QByteArrayView("CPU\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32)) {
            for (qint64 record = section + SectionHeaderSize; record < sectionEnd;) {
                const int nameLength = static_cast<std::uint8_t>(bytes.read(record, 1)[0]);
                if (record + 1 + nameLength + 4 > sectionEnd)
                    break;
                const QByteArray recordHeader = bytes.read(record + 1, nameLength + 4);
                const qint64 size = readU32le(recordHeader, nameLength);
                const qint64 data = record + 1 + nameLength + 4;
                if (recordHeader.left(nameLength) == "RAM") {
                    if (size != CpuRamSize)
                        throw SaveStateError(QStringLiteral("Its RAM record holds %1 bytes, not 2048.").arg(size));
                    if (data + size > sectionEnd)
                        break;
                    return data;
                }
                record = data + size;
            }
        }
        section = sectionEnd;
    }
    throw SaveStateError(QStringLiteral("It holds no RAM record of the CPU."));
}

class MednafenFormat final : public SaveFormat
{
public:
    QString name() const override { return QStringLiteral("Mednafen"); }
    QStringList fileNamePatterns() const override
    {
        QStringList patterns;
        for (int i = 0; i <= 9; ++i)
            patterns << QStringLiteral("*.mc%1").arg(i);
        return patterns;
    }
    bool recognises(QByteArrayView head, qint64 /*size*/, const QString & /*fileName*/) const override
    {
        return startsWithMagic(head) || isGzip(head);
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        if (!isGzip(file.read(0, 2)))
            return {RamBlock{findRam(file), 0x0000, CpuRamSize}, std::nullopt, {}};
        QByteArray decoded = Compression::inflate(file.readAll(), Compression::Wrapper::Gzip);
        MemoryBytes bytes(decoded);
        const qint64 ram = findRam(bytes);
        return {RamBlock{ram, 0x0000, CpuRamSize}, std::move(decoded),
                [](const QByteArray &data) { return Compression::deflate(data, Compression::Wrapper::Gzip); }};
    }
};

} // namespace

const SaveFormat &mednafenFormat()
{
    static const MednafenFormat format;
    return format;
}

} // namespace Quindrel
