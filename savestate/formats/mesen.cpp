// Mesen2's save states (.mss): "MSS", u32 emulator version, u32 format version (4 for Mesen2 2.1),
// u32 console type (2: the NES); a screenshot (u32 frame-buffer size, width, height, scale x 100,
// compressed size, then that much zlib); u32 length and the ROM's name; then a flag byte (1:
// compressed), u32 inflated size, u32 compressed size and the zlib stream of the machine's state:
// entries [name, NUL][u32 size][value], the CPU RAM in "memoryManager.internalRam". A save packs
// the state anew and writes both sizes; the screenshot and every other byte stay as they were.

#include "savestate/formats/compression.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/littleendian.h"
#include "savestate/formats/records.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

constexpr qint64 HeaderSize = 15;
constexpr qint64 ScreenshotHeaderSize = 20;
constexpr std::uint32_t FormatVersion = 4;
constexpr std::uint32_t NesConsole = 2;
constexpr char CompressedFlag = 1;
constexpr RecordLayout Entries{RecordLayout::Tag::NulTerminated, 0, 1};

class MesenFormat final : public SaveFormat
{
public:
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("Mesen2"),
            {QStringLiteral("*.mss")},
            {QByteArrayLiteral("MSS")},
            -1,
            QStringLiteral("application/x-mesen2-savestate"),
            {{"Mesen2", nullptr, FolderBase::XdgConfigHome, "Mesen2", "SaveStates", "Saves"}},
            {{"Mesen2", nullptr, FolderBase::Documents, "Mesen2", "SaveStates", "Saves"}},
            5, {}, {},
        };
        return format;
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const QByteArray header = file.read(0, HeaderSize);
        if (readU32le(header, 7) != FormatVersion)
            throw SaveStateError(QStringLiteral("It is a Mesen2 save state of format version %1; Quindrel reads those of "
                                                "version 4 (Mesen2 2.1) only. Save the state with Mesen2 2.1.")
                                     .arg(readU32le(header, 7)));
        if (readU32le(header, 11) != NesConsole)
            throw SaveStateError(QStringLiteral("It is a Mesen2 save state of another console than the NES. Choose a "
                                                "state of Zelda 2."));
        const qint64 screenshot = readU32le(file.read(HeaderSize + 16, 4), 0);
        const qint64 romName = HeaderSize + ScreenshotHeaderSize + screenshot;
        const qint64 nameLength = readU32le(file.read(romName, 4), 0);
        const qint64 flag = romName + 4 + nameLength;
        const QByteArray sizes = file.read(flag, 9);
        if (sizes.at(0) != CompressedFlag)
            throw SaveStateError(QStringLiteral("Its machine's state is not compressed, as Mesen2 2.1 always compresses "
                                                "it; Quindrel does not read such a state. Save the state again in the "
                                                "emulator."));
        const qint64 inflated = readU32le(sizes, 1);
        const qint64 packedSize = readU32le(sizes, 5);
        const qint64 packedAt = flag + 9;
        if (packedSize > file.size() - packedAt)
            FileBytes::throwCutShort();
        QByteArray decoded = Compression::inflate(file.read(packedAt, packedSize), Compression::Wrapper::Zlib, inflated);
        MemoryBytes bytes(decoded);
        const std::optional<Record> ram = onlyRecord(
            bytes, 0, decoded.size(), Entries, "memoryManager.internalRam", "CPU RAM", QStringLiteral("Mesen2"));
        if (!ram)
            throw SaveStateError(QStringLiteral("It holds no CPU RAM (memoryManager.internalRam), so it is damaged. Save "
                                                "the state again in the emulator."));
        if (ram->length != CpuRamSize)
            throw SaveStateError(QStringLiteral("Its CPU RAM holds %1 bytes, not 2048, so it is damaged. Save the state "
                                                "again in the emulator.")
                                     .arg(ram->length));
        const QByteArray before = file.read(0, flag + 1);
        const QByteArray after = file.read(packedAt + packedSize, file.size() - packedAt - packedSize);
        return {RamBlock{ram->data, 0x0000, CpuRamSize}, std::move(decoded), [before, after](const QByteArray &data) {
                    const QByteArray packed = Compression::deflate(data, Compression::Wrapper::Zlib);
                    return before + u32le(static_cast<std::uint32_t>(data.size()))
                           + u32le(static_cast<std::uint32_t>(packed.size())) + packed + after;
                }};
    }
};

} // namespace

const SaveFormat &mesenFormat()
{
    static const MesenFormat format;
    return format;
}

} // namespace Quindrel
