#include "savestate/formats/batterysave.h"

#include "savestate/formats/formats.h"
#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

struct SlotPlace
{
    qint64 marker;
    qint64 mainCopy; // RAM $0777-$07A8
};

constexpr std::array<SlotPlace, 3> SlotPlaces{{{0x1400, 0x1402}, {0x1498, 0x1434}, {0x173A, 0x1466}}};
constexpr std::uint16_t MainCopyBase = 0x0777;
constexpr int MainCopySize = 50;
constexpr qint64 NameInCopy = 0x07A1 - MainCopyBase;

BatterySlot slotOf(FileBytes &file, int number)
{
    const SlotPlace &place = SlotPlaces.at(static_cast<std::size_t>(number - 1));
    const QByteArray name = file.read(place.mainCopy + NameInCopy, PlayerNameLength);
    return {number, static_cast<std::uint8_t>(file.read(place.marker, 1)[0]), playerNameFromTiles(name),
            name == QByteArray(PlayerNameLength, static_cast<char>(BlankTile))};
}

class BatterySaveFormat final : public SaveFormat
{
public:
    // By its size; a file named as a battery save of another size is one too, to be refused as such.
    const FormatDescription &description() const override
    {
        static const FormatDescription format{
            QStringLiteral("the game's battery save"),
            {QStringLiteral("*.sav"), QStringLiteral("*.srm")},
            {},
            BatterySaveSize,
            QString(), // .sav and .srm name the battery saves of every game: Quindrel claims no type for them
            {},        // the emulators' folders list their battery saves' folders
            {},
            0, {}, {}, // the texts name it apart, with its endings
        };
        return format;
    }
    bool hasSlots() const override { return true; }

    Located locate(FileBytes &file, int slot) const override
    {
        if (file.size() != BatterySaveSize)
            throw SaveStateError(QStringLiteral("It holds %1 bytes; a battery save of Zelda 2 holds 8192. Choose the game's "
                                                "battery save, or a save state.").arg(file.size()));
        if (slot < 1 || slot > 3)
            throw SaveStateError(QStringLiteral("It is a battery save: choose one of its three slots."));
        const BatterySlot chosen = slotOf(file, slot);
        if (chosen.marker != ValidSlotMarker)
            throw SaveStateError(QStringLiteral("Slot %1 is not in use: its marker is 0x%2, not 0xA5. Choose another slot, or "
                                                "let the game save this one again.")
                                     .arg(slot)
                                     .arg(QString::number(chosen.marker, 16).toUpper().rightJustified(2, u'0')));
        if (chosen.empty)
            throw SaveStateError(QStringLiteral("Slot %1 is empty. Choose a slot that holds a game.").arg(slot));
        return {RamBlock{SlotPlaces.at(static_cast<std::size_t>(slot - 1)).mainCopy, MainCopyBase, MainCopySize},
                std::nullopt,
                {}};
    }
};

} // namespace

std::array<BatterySlot, 3> batterySlotsOf(FileBytes &bytes)
{
    return {slotOf(bytes, 1), slotOf(bytes, 2), slotOf(bytes, 3)};
}

const SaveFormat &batterySaveFormat()
{
    static const BatterySaveFormat format;
    return format;
}

} // namespace Quindrel
