#pragma once

// One save state opened for one action of a window: reading the fields that a window shows, or
// writing those that its Save writes. The file is opened once, its format recognised and its RAM
// located; reads come from the file (or the data decoded from it), writes are staged and go to
// the file together on commit(): in place, a field at a time, where the RAM is stored, or as the
// whole file encoded anew and put in place atomically where it is compressed. The file is closed
// when the object goes.

#include "savestate/game/fieldmap.h"
#include "savestate/system/filesystem.h"
#include "savestate/formats/saveformat.h"

#include <QString>
#include <QVarLengthArray>

#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace Quindrel {

/// Where a file that keeps its RAM stored had it, as it was when last seen: a file with the same
/// snapshot and the same bytes need not have its headers parsed again.
struct KnownLayout
{
    FileSnapshot seen;
    QByteArray contents; // SaveStateFile::contents() then
    int slot = 0;
    const SaveFormat *format = nullptr;
    RamBlock ram;
};

class SaveStateFile
{
public:
    enum class Access { Read, Write };
    /// How far the constructor looks into the file: its format and its RAM, its format only, or
    /// neither (a file about to be replaced whole, whatever it holds now).
    enum class Locate { Yes, No, Nothing };

    /// Opens the save state at path (slot: the battery save's slot, else 0) and finds its RAM,
    /// unless locate is No (then locate() finds it later); known, when the file is still as it
    /// was then, spares parsing its headers. Opened for Write, the file is locked against other
    /// saves until the object goes (File::openForSave). Throws SaveStateError with a message
    /// that names the file and the reason.
    SaveStateFile(const QString &path, int slot, Access access, Locate locate = Locate::Yes,
                  const KnownLayout *known = nullptr);
    SaveStateFile(const SaveStateFile &) = delete;
    SaveStateFile &operator=(const SaveStateFile &) = delete;
    SaveStateFile(SaveStateFile &&) = delete;
    SaveStateFile &operator=(SaveStateFile &&) = delete;
    ~SaveStateFile();

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] int slot() const { return m_slot; }
    [[nodiscard]] const SaveFormat &format() const { return *m_format; }
    /// What the file was when it was opened, or after this object last wrote it: the same file,
    /// unchanged, has the same snapshot.
    [[nodiscard]] const FileSnapshot &seen() const { return m_seen; }
    /// The whole file's bytes as seen(), once its RAM is located (else empty): the same file at the
    /// same size in the same second, on a file system that keeps times in seconds, has the same
    /// snapshot, but not the same bytes. (Kept whole, not as a hash: a save state is small, and
    /// comparing its bytes costs less than hashing them.)
    [[nodiscard]] const QByteArray &contents() const { return m_contents; }
    /// Finds the RAM of the slot (a battery save's, else 0), after opening with Locate::No.
    void locate(int slot);
    /// Where the RAM lies, for a file that keeps it stored (nothing for a compressed one), as the
    /// file is now: after commit(), as Quindrel left it.
    [[nodiscard]] std::optional<KnownLayout> layout() const;
    [[nodiscard]] qint64 size() const;
    [[nodiscard]] FileBytes &bytes();

    /// Whether the file keeps this field: a battery save keeps no Experience.
    [[nodiscard]] bool holds(const Field &field) const;

    [[nodiscard]] std::uint8_t readByte(const Field &field);
    /// The two bytes of a word field as one number, high byte first.
    [[nodiscard]] std::uint16_t readWord(const Field &field);
    /// A byte field's byte, or a word field's number.
    [[nodiscard]] int readNumber(const Field &field);

    /// Stages value (0-255, or 0-65535 for a word) for the field; nothing is written until commit().
    void stage(const Field &field, int value);
    /// Stages, for a byte field, the bits of mask set as in value and the others as they are (as
    /// staged before, if they were).
    void stageBits(const Field &field, std::uint8_t mask, std::uint8_t value);
    /// Writes every staged field, in the order staged; all of them, or on a failure none.
    void commit();

    /// Replaces the whole file by bytes, as a compressed file is saved, after copying it as it is
    /// to the backups (also if it was copied before in this run).
    void replaceWith(const QByteArray &bytes);

    /// Throws SaveStateError for this file: "Cannot read the save state ...:\n" and reason.
    [[noreturn]] void fail(const QString &reason) const;

private:
    class DescriptorBytes;

    [[nodiscard]] std::array<std::uint8_t, 2> readField(const Field &field);
    void commitInPlace();
    void commitEncoded();
    // Keeps the file's bytes as read.
    void keepContents();
    // Whether the file holds now, read anew, the bytes that were read.
    [[nodiscard]] bool holdsWhatWasRead() const;

    QString m_path;
    int m_slot = 0;
    Access m_access;
    FileSnapshot m_seen;
    QByteArray m_contents;
    std::optional<FileSystem::File> m_file;
    std::unique_ptr<DescriptorBytes> m_bytes;
    const SaveFormat *m_format = nullptr;
    Located m_located;
    // A field and its bytes, high first; an editor stages few enough to need no allocation.
    QVarLengthArray<std::pair<Field, std::array<char, 2>>, 16> m_staged;
};

/// Whether more than half of the ranged fields that the file keeps lie outside what the game
/// uses: then it is likely a save state of another game.
[[nodiscard]] bool looksLikeAnotherGame(SaveStateFile &file);
/// The note on such a file (named fileName), as the main window and the page show it.
[[nodiscard]] QString anotherGameNote(const QString &fileName);

} // namespace Quindrel
