// Mednafen's save states (.mc0-.mc9): the whole file gzip-compressed unless compression is off.
// Inside, a 32-byte header "MDFNSVST" (save time, version, total size at +20, preview width and
// height at +24 and +28), the preview picture (width x height x 3 bytes), then sections
// [32-byte name][u32 size] of records [u8 name length][name][u32 size][data]; the CPU RAM is
// record "RAM" of section "CPU". Mednafen reads a gzip file as zlib's gzread does: every member
// one after the other, and nothing of what follows them. Quindrel decodes every member and
// writes their data back as one member, followed by what followed them, which Mednafen reads alike.

#include "savestate/formats/compression.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/littleendian.h"
#include "savestate/formats/records.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

constexpr qint64 HeaderSize = 32;
constexpr qint64 LargestPreviewSide = 4096;
constexpr RecordLayout Sections{RecordLayout::Tag::Fixed, 32, 1};
constexpr RecordLayout Records{RecordLayout::Tag::LengthPrefixed, 0, 1};

bool startsWithMagic(QByteArrayView head)
{
    return head.startsWith("MDFNSVST");
}

qint64 findRam(FileBytes &bytes, bool unpacked)
{
    if (!startsWithMagic(bytes.read(0, std::min<qint64>(bytes.size(), 8))))
        throw SaveStateError(unpacked ? QStringLiteral("It is compressed with gzip but holds no Mednafen save state. "
                                                       "Choose the state that the emulator saved.")
                                      : QStringLiteral("It holds no Mednafen save state. Choose the state that the "
                                                       "emulator saved."));
    const QByteArray header = bytes.read(0, HeaderSize);
    const qint64 width = readU32le(header, 24);
    const qint64 height = readU32le(header, 28);
    const qint64 total = readU32le(header, 20);
    if (width > LargestPreviewSide || height > LargestPreviewSide)
        throw SaveStateError(QStringLiteral("Its header is damaged. Save the state again in the emulator."));
    if (total > bytes.size())
        FileBytes::throwCutShort();
    const std::optional<Record> cpu = onlyRecord(bytes, HeaderSize + width * height * 3, total, Sections,
                                                 QByteArrayView("CPU\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32),
                                                 "CPU section", QStringLiteral("Mednafen"));
    const std::optional<Record> ram =
        cpu ? onlyRecord(bytes, cpu->data, cpu->data + cpu->length, Records, "RAM", "RAM record of the CPU",
                         QStringLiteral("Mednafen"))
            : std::nullopt;
    if (!ram)
        throw SaveStateError(QStringLiteral("It holds no RAM record of the CPU, so it is damaged. Save the state again "
                                            "in the emulator."));
    if (ram->length != CpuRamSize)
        throw SaveStateError(QStringLiteral("Its RAM record holds %1 bytes, not 2048, so it is damaged. Save the state "
                                            "again in the emulator.")
                                 .arg(ram->length));
    return ram->data;
}

class MednafenFormat final : public SaveFormat
{
public:
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("Mednafen"),
            {QStringLiteral("*.mc0"), QStringLiteral("*.mc1"), QStringLiteral("*.mc2"), QStringLiteral("*.mc3"),
             QStringLiteral("*.mc4"), QStringLiteral("*.mc5"), QStringLiteral("*.mc6"), QStringLiteral("*.mc7"),
             QStringLiteral("*.mc8"), QStringLiteral("*.mc9")},
            {QByteArrayLiteral("MDFNSVST")},
            -1,
            QStringLiteral("application/x-mednafen-savestate"),
            {{"Mednafen", "MEDNAFEN_HOME", FolderBase::Home, ".mednafen", "mcs", "sav"}},
            // Windows: beside its program, unless MEDNAFEN_HOME says otherwise.
            {{"Mednafen", "MEDNAFEN_HOME", FolderBase::None, "", "mcs", "sav"}},
            3, {}, {},
        };
        return format;
    }

    // Its compressed states start as any gzip file does; one that holds no state is refused then.
    Claim claim(QByteArrayView head, qint64 size, const QString &fileName) const override
    {
        return Compression::isGzip(head) ? Claim::Magic : SaveFormat::claim(head, size, fileName);
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        if (!Compression::isGzip(file.read(0, 2)))
            return {RamBlock{findRam(file, false), 0x0000, CpuRamSize}, std::nullopt, {}};
        const QByteArray packed = file.readAll();
        QByteArray decoded;
        qsizetype at = 0;
        while (at < packed.size() && Compression::isGzip(QByteArrayView(packed).sliced(at))) {
            const Compression::Stream member = Compression::inflateStream(QByteArrayView(packed).sliced(at),
                                                                          Compression::Wrapper::Gzip);
            if (member.data.size() > LargestSaveState - decoded.size())
                throw SaveStateError(QStringLiteral("Its compressed data unpacks to more than %1 MB, more than any save "
                                                    "state holds, so it is no save state of the NES. Choose the state "
                                                    "that the emulator saved.")
                                         .arg((LargestSaveState >> 20)));
            decoded += member.data;
            at += member.packedSize;
        }
        const QByteArray tail = packed.mid(at);
        MemoryBytes bytes(decoded);
        const qint64 ram = findRam(bytes, true);
        return {RamBlock{ram, 0x0000, CpuRamSize}, std::move(decoded), [tail](const QByteArray &data) {
                    return Compression::deflate(data, Compression::Wrapper::Gzip) + tail;
                }};
    }
};

} // namespace

const SaveFormat &mednafenFormat()
{
    static const MednafenFormat format;
    return format;
}

} // namespace Quindrel
