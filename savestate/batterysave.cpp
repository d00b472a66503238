#include "savestate/batterysave.h"

#include "savestate/formats.h"
#include "savestate/saveerror.h"
#include "savestate/savestatefile.h"

namespace Quindrel {

namespace {

struct SlotPlace
{
    qint64 marker;
    qint64 mainCopy; // RAM $0777-$07A8
};

constexpr std::array<SlotPlace, 3> SlotPlaces{{{0x1400, 0x1402}, {0x1498, 0x1434}, {0x173A, 0x1466}}};
constexpr std::uint8_t ValidMarker = 0xA5;
constexpr std::uint16_t MainCopyBase = 0x0777;
constexpr int MainCopySize = 50;
constexpr qint64 NameInCopy = 0x07A1 - MainCopyBase;
constexpr qint64 NameLength = 8;
constexpr char BlankTile = static_cast<char>(0xF4);

BatterySlot slotOf(FileBytes &file, int number)
{
    const SlotPlace &place = SlotPlaces.at(static_cast<std::size_t>(number - 1));
    const QByteArray name = file.read(place.mainCopy + NameInCopy, NameLength);
    return {number, static_cast<std::uint8_t>(file.read(place.marker, 1)[0]), playerNameFromTiles(name),
            name == QByteArray(NameLength, BlankTile)};
}

class BatterySaveFormat final : public SaveFormat
{
public:
    QString name() const override { return QStringLiteral("the game's battery save"); }
    QStringList fileNamePatterns() const override { return {QStringLiteral("*.sav"), QStringLiteral("*.srm")}; }
    // By size; a file named as a battery save of another size is one too, to be refused as such.
    bool recognises(QByteArrayView /*head*/, qint64 size, const QString &fileName) const override
    {
        return size == BatterySaveSize || fileName.endsWith(QLatin1String(".sav"), Qt::CaseInsensitive)
               || fileName.endsWith(QLatin1String(".srm"), Qt::CaseInsensitive);
    }
    bool hasSlots() const override { return true; }

    Located locate(FileBytes &file, int slot) const override
    {
        if (file.size() != BatterySaveSize)
            throw SaveStateError(QStringLiteral("It holds %1 bytes; a battery save of Zelda 2 holds 8192.").arg(file.size()));
        if (slot < 1 || slot > 3)
            throw SaveStateError(QStringLiteral("It is a battery save: choose one of its three slots."));
        const BatterySlot chosen = slotOf(file, slot);
        if (chosen.marker != ValidMarker)
            throw SaveStateError(QStringLiteral("Slot %1 is not in use: its marker is 0x%2, not 0xA5.")
                                     .arg(slot)
                                     .arg(QString::number(chosen.marker, 16).toUpper().rightJustified(2, u'0')));
        if (chosen.empty)
            throw SaveStateError(QStringLiteral("Slot %1 is empty.").arg(slot));
        return {RamBlock{SlotPlaces.at(static_cast<std::size_t>(slot - 1)).mainCopy, MainCopyBase, MainCopySize},
                std::nullopt,
                {}};
    }
};

} // namespace

QString playerNameFromTiles(QByteArrayView tiles)
{
    QString name;
    for (const char tile : tiles) {
        const auto code = static_cast<std::uint8_t>(tile);
        if (code >= 0xD0 && code <= 0xD9)
            name += QChar(u'0' + (code - 0xD0));
        else if (code >= 0xDA && code <= 0xF3)
            name += QChar(u'A' + (code - 0xDA));
        else if (code == 0xF4)
            name += QLatin1Char(' ');
        else
            name += QLatin1Char('?');
    }
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

std::array<BatterySlot, 3> readBatterySlots(const QString &path)
{
    SaveStateFile file(path, 0, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
    return readBatterySlots(file);
}

std::array<BatterySlot, 3> readBatterySlots(SaveStateFile &file)
{
    if (file.size() != BatterySaveSize)
        file.fail(QStringLiteral("It holds %1 bytes; a battery save of Zelda 2 holds 8192.").arg(file.size()));
    return {slotOf(file.bytes(), 1), slotOf(file.bytes(), 2), slotOf(file.bytes(), 3)};
}

const SaveFormat &batterySaveFormat()
{
    static const BatterySaveFormat format;
    return format;
}

} // namespace Quindrel
