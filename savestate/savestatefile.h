#pragma once

// One save state opened for one action of a window: reading the fields that a window shows, or
// writing those that its Save writes. The file is opened once, its format recognised and its RAM
// located; reads come from the file (or the data decoded from it), writes are staged and go to
// the file together on commit(): in place, a field at a time, where the RAM is stored, or as the
// whole file encoded anew and put in place atomically where it is compressed. The file is closed
// when the object goes.

#include "savestate/fieldmap.h"
#include "savestate/filesystem.h"
#include "savestate/saveformat.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace Quindrel {


class SaveStateFile
{
public:
    enum class Access { Read, Write };
    enum class Locate { Yes, No };

    /// Opens the save state at path (slot: the battery save's slot, else 0) and finds its RAM;
    /// throws SaveStateError with a message that names the file and the reason.
    SaveStateFile(const QString &path, int slot, Access access, Locate locate = Locate::Yes);
    /// The current save state: SaveStatePath and SaveStateSlot.
    explicit SaveStateFile(Access access);
    SaveStateFile(const SaveStateFile &) = delete;
    SaveStateFile &operator=(const SaveStateFile &) = delete;
    SaveStateFile(SaveStateFile &&) = delete;
    SaveStateFile &operator=(SaveStateFile &&) = delete;
    ~SaveStateFile();

    [[nodiscard]] const SaveFormat &format() const { return *m_format; }
    [[nodiscard]] qint64 size() const;
    [[nodiscard]] FileBytes &bytes();
    /// What the file was when it was opened, or after this object last wrote it: the same file,
    /// unchanged, has the same snapshot.
    [[nodiscard]] const FileSnapshot &seen() const { return m_seen; }

    /// Whether the file keeps this field: a battery save keeps no Experience.
    [[nodiscard]] bool holds(const Field &field) const;

    [[nodiscard]] std::uint8_t readByte(const Field &field);
    /// The two bytes of a word field as one number, high byte first.
    [[nodiscard]] std::uint16_t readWord(const Field &field);
    /// A byte field's byte, or a word field's number.
    [[nodiscard]] int readNumber(const Field &field);

    /// Stages value (0-255, or 0-65535 for a word) for the field; nothing is written until commit().
    void stage(const Field &field, int value);
    /// Writes every staged field, in the order staged; all of them, or on a failure none.
    void commit();

    /// Throws SaveStateError for this file: "Cannot read the save state ...:\n" and reason.
    [[noreturn]] void fail(const QString &reason) const;

private:
    class DescriptorBytes;

    [[nodiscard]] std::array<std::uint8_t, 2> readField(const Field &field);
    void commitInPlace();
    void takeBackIfLengthened();
    void commitEncoded();

    QString m_path;
    Access m_access;
    std::unique_ptr<FileSystem::File> m_file;
    std::unique_ptr<DescriptorBytes> m_bytes;
    const SaveFormat *m_format = nullptr;
    Located m_located;
    std::vector<std::pair<Field, QByteArray>> m_staged;
    FileSnapshot m_seen;
    bool m_openedWhole = false; // the file had no hole and no spare blocks when it was opened
};

} // namespace Quindrel
