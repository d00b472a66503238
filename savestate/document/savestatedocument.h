#pragma once

// The save state that the program has open: which file, which battery slot, and what Quindrel knows
// of the file from its last access (its identity then, and where a stored RAM lies in it). The main
// window owns one and hands it to every window that reads or writes the file; each action opens the
// file through it once, for reading or writing, and closes it before it returns.
//
// A window that shows the file's values keeps the Reading it got, so that its Save can tell whether
// another program changed the file since: every access compares the file with how Quindrel last
// saw it, by its snapshot and by its bytes, and a change that was not Quindrel's own
// starts a new generation of the file.

#include "savestate/game/fieldmap.h"
#include "savestate/game/saveerror.h"
#include "savestate/document/savestatefile.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace Quindrel {

/// One field's new value; for a byte, only the bits of mask change.
struct FieldChange
{
    Field field;
    int value = 0;
    std::uint8_t mask = 0xFF;
};

/// Refuses a Save whose values were read before another program changed the file.
class StaleReadingError final : public SaveStateError
{
public:
    using SaveStateError::SaveStateError;
};

class SaveStateDocument final
{
public:
    /// What a window read: from which file, and from which generation of it.
    struct Reading
    {
        QString path;
        int slot = 0;
        quint64 generation = 0;
    };

    SaveStateDocument() = default;
    SaveStateDocument(QString path, int slot);

    /// The full path of the file; empty while none is open.
    [[nodiscard]] const QString &path() const { return m_path; }
    /// The battery save's slot (1 to 3), else 0.
    [[nodiscard]] int slot() const { return m_slot; }

    /// Opens path, checks that it is a save state Quindrel can edit (for a battery save, in slot),
    /// and only then makes it the document's file; hands the open file to read, so that what the
    /// caller shows comes from the same opening. Throws SaveStateError, the document unchanged.
    Reading open(const QString &path, int slot, const std::function<void(SaveStateFile &)> &read = {});
    /// Makes file, opened for reading and its RAM located, the document's file.
    Reading adopt(const SaveStateFile &file);
    /// No file: every access says that none is open.
    void close();

    /// Opens the file, hands it to read, and returns what was read.
    Reading read(const std::function<void(SaveStateFile &)> &read);

    /// Writes every change into the file in one opening; all of them, or on a failure none. With
    /// readBefore, refuses with StaleReadingError when another program changed the file since that
    /// reading of this same file (a reading of another file is written into this one). Returns
    /// the reading that the written values now are.
    Reading write(std::span<const FieldChange> changes, const Reading *readBefore = nullptr);

    /// Puts back the copy of the file at copyPath (one of its backups) in place of the file, as a
    /// compressed file is saved, after keeping the file as it is now as a copy too. Every reading
    /// of the file is then out of date. Throws SaveStateError.
    void restore(const QString &copyPath);

    /// Whether reading was of the file and slot open now.
    [[nodiscard]] bool isOpenFile(const Reading &reading) const
    {
        return reading.path == m_path && reading.slot == m_slot;
    }

private:
    [[nodiscard]] const KnownLayout *knownLayout() const;
    // Notes how the file was found at an access: a change not Quindrel's own is a new generation.
    void saw(const SaveStateFile &file);
    void wrote(const SaveStateFile &file);
    [[nodiscard]] Reading reading() const { return {m_path, m_slot, m_known.generation}; }
    // Makes path the document's file, what is known of the one before kept for a later return.
    void setPath(const QString &path);

    // What Quindrel knows of a file it has had open in this run.
    struct Known
    {
        std::optional<FileSnapshot> lastSeen; // as Quindrel last read or left the file
        QByteArray lastContents;              // its bytes then
        quint64 generation = 0;
    };

    QString m_path;
    int m_slot = 0;
    Known m_known;                    // of the file open now, at hand for every access
    QHash<QString, Known> m_others;   // of the files open before it
    std::optional<KnownLayout> m_layout; // of the file open now
};

} // namespace Quindrel
