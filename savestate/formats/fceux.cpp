// FCEUX's save states (.fc0-.fc9, .fcs): a 16-byte header "FCSX", the payload's size, the
// version and the compressed size (0xFFFFFFFF when stored), then the payload, zlib-compressed
// unless stored. FCEUX reads exactly that many packed bytes; whatever follows the stream is kept
// as it is.

#include "savestate/formats/fceux.h"

#include "savestate/formats/compression.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/littleendian.h"
#include "savestate/formats/records.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace Fceux {

namespace {

constexpr RecordLayout Sections{RecordLayout::Tag::Fixed, 1, 1};
constexpr RecordLayout Chunks{RecordLayout::Tag::Fixed, 4, 1};

} // namespace

qint64 findRam(FileBytes &bytes, qint64 start, qint64 end, const QString &emulator)
{
    const std::optional<Record> cpu =
        onlyRecord(bytes, start, end, Sections, QByteArrayView("\x01", 1), "CPU section", emulator);
    const std::optional<Record> ram =
        cpu ? onlyRecord(bytes, cpu->data, cpu->data + cpu->length, Chunks, QByteArrayView("RAM\0", 4),
                         "RAM chunk of the CPU", emulator)
            : std::nullopt;
    if (!ram)
        throw SaveStateError(QStringLiteral("It holds no RAM chunk of the CPU, so it is damaged. Save the state again "
                                            "in the emulator."));
    if (ram->length != CpuRamSize)
        throw SaveStateError(QStringLiteral("Its RAM chunk holds %1 bytes, not 2048, so it is damaged. Save the state "
                                            "again in the emulator.")
                                 .arg(ram->length));
    return ram->data;
}

} // namespace Fceux

namespace {

constexpr qint64 HeaderSize = 16;
constexpr std::uint32_t Stored = 0xFFFFFFFF;

class FceuxFormat final : public SaveFormat
{
public:
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("FCEUX"),
            {QStringLiteral("*.fcs"), QStringLiteral("*.fc0"), QStringLiteral("*.fc1"), QStringLiteral("*.fc2"),
             QStringLiteral("*.fc3"), QStringLiteral("*.fc4"), QStringLiteral("*.fc5"), QStringLiteral("*.fc6"),
             QStringLiteral("*.fc7"), QStringLiteral("*.fc8"), QStringLiteral("*.fc9")},
            {QByteArrayLiteral("FCSX")},
            -1,
            QStringLiteral("application/x-fceux-savestate"),
            {{"FCEUX", "FCEUX_HOME", FolderBase::Home, ".fceux", "fcs", "sav"}},
            // Windows: FCEUX keeps them beside its program, wherever the player unpacked it.
            {{"FCEUX", "FCEUX_HOME", FolderBase::None, "", "fcs", "sav"}},
            2, {}, {},
        };
        return format;
    }

    Located locate(FileBytes &file, int /*slot*/) const override
    {
        const QByteArray header = file.read(0, HeaderSize);
        const qint64 payloadSize = readU32le(header, 4);
        const std::uint32_t packedSize = readU32le(header, 12);
        const qint64 announced = HeaderSize + (packedSize == Stored ? payloadSize : qint64(packedSize));
        if (announced > file.size())
            throw SaveStateError(QStringLiteral("It is cut short: it holds %1 bytes, and its header announces %2. Save "
                                                "the state again in the emulator, then open it again.")
                                     .arg(file.size())
                                     .arg(announced));
        if (packedSize == Stored)
            return {RamBlock{Fceux::findRam(file, HeaderSize, HeaderSize + payloadSize, name()), 0x0000, CpuRamSize},
                    std::nullopt,
                    {}};
        // The decoded data is the header and the payload, as a stored state would hold them.
        const QByteArray packed = file.read(HeaderSize, packedSize);
        Compression::Stream stream = Compression::inflateStream(packed, Compression::Wrapper::Zlib, payloadSize);
        const QByteArray innerTail = packed.mid(stream.packedSize); // read by FCEUX, ignored by zlib
        const QByteArray outerTail = file.read(announced, file.size() - announced);
        QByteArray decoded = header + stream.data;
        MemoryBytes bytes(decoded);
        const qint64 ram = Fceux::findRam(bytes, HeaderSize, decoded.size(), name());
        return {RamBlock{ram, 0x0000, CpuRamSize}, std::move(decoded), [innerTail, outerTail](const QByteArray &data) {
                    const QByteArray packed = Compression::deflate(QByteArrayView(data).sliced(HeaderSize),
                                                                   Compression::Wrapper::Zlib);
                    QByteArray file = data.left(HeaderSize) + packed + innerTail + outerTail;
                    writeUle(file, 12, 4, static_cast<std::uint64_t>(packed.size() + innerTail.size()));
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
