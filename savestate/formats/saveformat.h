#pragma once

// How Quindrel finds the game's RAM in a file. Every format claims files by its magic, its exact
// size or its name, as its description gives them (the strongest claim wins, see formats.h), then
// locates the block of RAM that holds the fields. A file that keeps that block stored is read with
// pread and written in place, field by field; a compressed one is decoded whole into memory,
// changed there and encoded again. docs/DEVELOPING.md's "Adding a format" lists what a new one
// touches.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace Quindrel {

/// A file's bytes, read on demand: the file itself, or data decoded from it.
class FileBytes
{
public:
    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    FileBytes(FileBytes &&) = delete;
    FileBytes &operator=(FileBytes &&) = delete;
    virtual ~FileBytes() = default;

    [[nodiscard]] virtual qint64 size() const = 0;
    /// Copies length bytes from offset to out; throws SaveStateError("It is cut short ...") where
    /// they run past the end.
    virtual void readInto(qint64 offset, qint64 length, char *out) = 0;
    [[nodiscard]] QByteArray read(qint64 offset, qint64 length)
    {
        // Checked before anything is allocated: a damaged length field may announce gigabytes.
        if (offset < 0 || length < 0 || offset > size() || length > size() - offset)
            throwCutShort();
        // Within size(), which no file or decoding lets pass LargestSaveState: it fits a 32-bit qsizetype.
        QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
        readInto(offset, length, bytes.data());
        return bytes;
    }
    [[nodiscard]] QByteArray readAll() { return read(0, size()); }

    /// Throws SaveStateError: the data ends before what its headers announce.
    [[noreturn]] static void throwCutShort();
};

/// Bytes in memory, as a format reads the data it has decoded.
class MemoryBytes final : public FileBytes
{
public:
    explicit MemoryBytes(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    [[nodiscard]] qint64 size() const override { return m_bytes.size(); }
    void readInto(qint64 offset, qint64 length, char *out) override;

private:
    QByteArray m_bytes;
};

/// Where a file keeps the RAM that holds the fields.
struct RamBlock
{
    qint64 offset = 0;      // of the address base: in the file when stored, else in the decoded data
    std::uint16_t base = 0; // the first address the block holds
    int size = 0;           // how many addresses from base it holds

    [[nodiscard]] bool holds(std::uint16_t address, int width) const
    {
        return address >= base && address + width <= base + size;
    }
    [[nodiscard]] qint64 offsetOf(std::uint16_t address) const { return offset + (address - base); }
};

/// What a format found in a file.
struct Located
{
    RamBlock ram;
    /// Empty when the block is stored in the file; else the decoded data that ram points into.
    std::optional<QByteArray> decoded;
    /// For decoded data: the file's new bytes after a change to it, compressed as before.
    std::function<QByteArray(const QByteArray &decoded)> encode;
};

/// Where a system keeps a user's folders, as an emulator's folder is found below one of them.
enum class FolderBase {
    Home,          // the home folder
    XdgConfigHome, // $XDG_CONFIG_HOME, else ~/.config
    XdgDataHome,   // $XDG_DATA_HOME, else ~/.local/share
    AppData,       // Windows: %APPDATA%
    Documents,     // the user's documents folder
    SystemDrive,   // Windows: the root of %SystemDrive%
    None,          // only where the emulator's own variable names its folder
};

/// Where an emulator keeps these files on one system: its own folder, taken from variable when
/// that is set, else below base; its states' and battery saves' folders in it. The drive list
/// names them by the format's name.
struct EmulatorFolders
{
    const char *variable; // nullptr when the emulator reads none
    FolderBase base;
    const char *below;  // the emulator's folder below base: ".fceux"
    const char *states; // "fcs"
    const char *saves;  // nullptr when it keeps its battery saves elsewhere
};

/// What a format is, for every list that names it: the open dialog's patterns, the drive list's
/// folders, the Help box, and the MIME types, desktop entry, software centres' entry and package
/// description that tools/formatlists makes from the table at build time.
struct FormatDescription
{
    QString name;                         // whose files these are: "FCEUX"
    QStringList patterns;                 // the names its emulators give them: "*.fc0"
    QList<QByteArray> magics;             // the first bytes that mark them, if any
    qint64 exactSize = -1;                // the size they all have, if they have one
    QString mimeType;                     // "application/x-fceux-savestate"; empty for none
    QList<EmulatorFolders> linuxFolders;  // as the Debian packages make them
    QList<EmulatorFolders> windowsFolders;
    // How the texts that list the emulators name it (see emulatorNames()).
    int namedAt = 0;                      // its place in their list, from 1; 0 where they name it apart
    QString detail;                       // said in brackets after its name: "its Nestopia and FCEUmm cores"
    QStringList alsoIn;                   // programs that run it and keep its states alike: "EmulatorJS"
};

/// How strongly a format claims a file, the strongest claim winning (as libarchive bids for an
/// archive): its magic, its exact size, or only its name.
enum class Claim { None, Name, Size, Magic };

class SaveFormat
{
public:
    SaveFormat() = default;
    SaveFormat(const SaveFormat &) = delete;
    SaveFormat &operator=(const SaveFormat &) = delete;
    SaveFormat(SaveFormat &&) = delete;
    SaveFormat &operator=(SaveFormat &&) = delete;
    virtual ~SaveFormat() = default;

    [[nodiscard]] virtual const FormatDescription &description() const = 0;
    /// Whose files these are, for the player: "FCEUX", "the game's battery save".
    [[nodiscard]] QString name() const { return description().name; }
    /// The names that its emulator gives such files, as patterns ("*.fc0").
    [[nodiscard]] QStringList fileNamePatterns() const { return description().patterns; }
    /// How strongly this format claims a file of this name that begins with head (HeadSize bytes
    /// or the whole file) and holds size bytes: by the description's magics, size and patterns.
    [[nodiscard]] virtual Claim claim(QByteArrayView head, qint64 size, const QString &fileName) const;
    /// Finds the RAM of the file; slot is the battery save's slot (1 to 3), else 0. Throws
    /// SaveStateError with the reason when there is none that Quindrel can edit.
    [[nodiscard]] virtual Located locate(FileBytes &file, int slot) const = 0;
    /// Whether its files keep several games, in slots that the player chooses among.
    [[nodiscard]] virtual bool hasSlots() const { return false; }
};

/// The 2 KB of the NES's CPU RAM, $0000-$07FF, that every save state keeps.
inline constexpr int CpuRamSize = 0x800;

/// The largest file that Quindrel takes for a save state, and the most that any decoding may
/// produce: the largest state of the emulators here is 178 KB. Checked before anything is allocated.
inline constexpr qint64 LargestSaveState = qint64{8} << 20;

/// How many first bytes of a file claim() looks at.
inline constexpr qsizetype HeadSize = 16;

} // namespace Quindrel
