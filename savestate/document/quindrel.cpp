#include "savestate/document/quindrel.h"

#include "savestate/game/fieldmap.h"
#include "savestate/document/savestatedocument.h"

#include <algorithm>
#include <array>

namespace Quindrel {

QString SaveStatePath;
int SaveStateSlot = 0;

namespace {

// The document behind the routines: the file they name, and what the last access found in it, so
// that a field access of an unchanged file reads no headers.
SaveStateDocument &currentSaveState()
{
    static SaveStateDocument document;
    if (document.path() != SaveStatePath || document.slot() != SaveStateSlot)
        document = SaveStateDocument(SaveStatePath, SaveStateSlot);
    return document;
}

// One field of the current save state, read or written on its own: the field map's own where it
// has one there (looked up by address, as the routines are called in loops), else a nameless one.
Field fieldAt(std::uint16_t address, int width)
{
    constexpr std::uint16_t First = 0x0700;
    static const auto byAddress = [] {
        std::array<std::array<const Field *, 2>, 0x100> fields{};
        for (const Field &field : FieldMap)
            fields.at(field.address - First).at(static_cast<std::size_t>(field.width - 1)) = &field;
        return fields;
    }();
    if (address >= First && address - First < static_cast<int>(byAddress.size()) && (width == 1 || width == 2)) {
        if (const Field *field = byAddress[address - First][static_cast<std::size_t>(width - 1)])
            return *field;
    }
    return {"field", address, width};
}

std::array<std::uint8_t, 2> readField(std::uint16_t address, int width)
{
    std::array<std::uint8_t, 2> bytes{};
    const Field field = fieldAt(address, width);
    (void)currentSaveState().read([&](SaveStateFile &file) {
        const int number = file.readNumber(field);
        bytes = {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number & 0xFF)};
    });
    return bytes;
}

void writeNumber(std::uint16_t address, int width, int value)
{
    const FieldChange change{fieldAt(address, width), value};
    currentSaveState().write({&change, 1});
}

} // namespace

std::uint8_t ReadByte(std::uint16_t address)
{
    return readField(address, 1)[1];
}

std::uint16_t ReadWord(std::uint16_t address)
{
    const auto bytes = readField(address, 2);
    return WordToValue(static_cast<std::int16_t>(bytes[0] << 8 | bytes[1]));
}

void WriteByte(std::uint16_t address, double value)
{
    writeNumber(address, 1, storedValue(value, 0xFF));
}

void WriteByte(std::uint16_t address, const QString &text)
{
    writeNumber(address, 1, static_cast<int>(std::min<qint64>(wholeNumberFromText(text, 0xFF), 0xFF)));
}

void WriteWord(std::uint16_t address, double value)
{
    writeNumber(address, 2, storedValue(value, 0xFFFF));
}

void WriteWord(std::uint16_t address, const QString &text)
{
    writeNumber(address, 2, static_cast<int>(std::min<qint64>(wholeNumberFromText(text, 0xFFFF), 0xFFFF)));
}

const SaveFormat &checkSaveState(const QString &path, int slot)
{
    const SaveStateFile file(path, slot, SaveStateFile::Access::Read);
    return file.format();
}

} // namespace Quindrel
