#pragma once

// What the core asks of the operating system, in one place: opening a file, reading and writing
// it at offsets, its identity, syncing, and putting a new file in the place of an old one. One
// implementation per system (the files *_linux.cpp, *_windows.cpp), chosen by the build; the code above
// never asks which system it runs on. Every failure throws SaveStateError with the reason as a
// sentence for the player; calls that a signal interrupts are retried.

#include <QByteArray>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Quindrel {

/// A moment as the file system keeps it.
struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend auto operator<=>(const FileTime &, const FileTime &) = default;
};

/// The identity and last change of a file: equal snapshots mean the same file, unchanged.
struct FileSnapshot
{
    std::uint64_t device = 0; // the volume that holds it
    std::uint64_t fileId = 0; // its number on that volume (the inode)
    qint64 size = 0;
    FileTime modified;     // when its bytes were last written
    FileTime changed;      // when its bytes or what the system keeps about it last changed
    std::uint64_t links = 0; // how many names it has
    friend bool operator==(const FileSnapshot &, const FileSnapshot &) = default;
};

/// Whether a and b hold the same bytes: at once where they share them (a file's bytes as last
/// seen are kept, implicitly shared, in several places), else compared.
[[nodiscard]] inline bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

namespace FileSystem {

/// An open file, closed when it goes. Its const functions may change the file, never which
/// file it is.
class File
{
public:
    enum class Access { Read, ReadWrite };
    enum class Kind { Ordinary, Folder, Other };

    /// Opens the file at path as it is (a link: the file it names). Never waits for a pipe or a
    /// device; what it is tells kind().
    [[nodiscard]] static File open(const QString &path, Access access);
    /// Opens the file at path for a save: for reading and writing, and locked against other
    /// programs' saves (an advisory lock, which another Quindrel takes too) until it is closed.
    /// Waits up to 2 seconds for a lock that another program holds, then throws SaveStateError
    /// naming that program where the system tells it. A file that another program has put in the
    /// place of the old one meanwhile is the one opened.
    [[nodiscard]] static File openForSave(const QString &path);
    /// Creates the file at path for writing, readable by its owner alone; none if a file of that
    /// name is there already.
    [[nodiscard]] static std::optional<File> createNew(const QString &path);

    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    [[nodiscard]] bool isOpen() const { return m_handle != -1; }
    [[nodiscard]] Kind kind() const { return m_kind; }
    /// What the file is now.
    [[nodiscard]] FileSnapshot snapshot() const;
    /// What an ordinary file was when it was opened (for a save: once locked), as the system
    /// told it then: not asked again.
    [[nodiscard]] const FileSnapshot &openedAs() const { return m_openedAs; }
    /// Reads length bytes at offset into out, or fewer at the end of the file; returns how many.
    [[nodiscard]] qint64 readAt(qint64 offset, char *out, qint64 length) const;
    /// Writes all of length bytes at offset.
    void writeAt(qint64 offset, const char *bytes, qint64 length) const;
    /// Bytes to be written at an offset.
    struct Piece
    {
        qint64 offset = 0;
        const char *bytes = nullptr;
        qint64 length = 0;
    };
    /// Writes each piece, in order, into the file as it is, never beyond its end: where another
    /// program has cut the file short before or while they are written, nothing of them stays in
    /// it and SaveStateError says so. (A write at an offset lengthens a file that is shorter.)
    /// written tells, also when it throws, how many pieces may hold their bytes, the last perhaps
    /// in part: none after a cut. Returns what the file is after the writes.
    FileSnapshot writeWithin(std::span<const Piece> pieces, qsizetype &written) const;
    void truncate(qint64 length) const;
    /// Waits until what was written is on the disk.
    void sync() const;
    /// Closes the file, reporting a write that the system refused only now.
    void close();

private:
    File(std::intptr_t handle, Kind kind);
    friend class Temporary;

    std::intptr_t m_handle = -1; // the system's handle; -1 once closed
    Kind m_kind = Kind::Other;
    FileSnapshot m_openedAs;
};

/// A new file beside another, to be written and put in its place; removed unless it was, also
/// when the program is ended by a signal meanwhile.
class Temporary
{
public:
    /// Creates an empty file, readable by its owner alone, in the folder of target.
    explicit Temporary(const QString &target);
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    Temporary(Temporary &&) = delete;
    Temporary &operator=(Temporary &&) = delete;
    ~Temporary();

    [[nodiscard]] File &file() { return m_file; }
    [[nodiscard]] const QString &path() const { return m_path; }
    /// Gives the file what the one at target has besides its bytes and names: owner, group,
    /// permissions, ACL, extended attributes; false when the system refuses some, so that
    /// putting it in the place of target would lose it.
    [[nodiscard]] bool takeOver(const QString &target) const;
    /// Gives the (closed) file the name path, unless a file has it already: then false.
    [[nodiscard]] bool moveTo(const QString &path);
    /// Puts the (closed) file in the place of target at once: target is, at every moment, either
    /// the old file or this one.
    void replace(const QString &target);

private:
    QString m_path;
    File m_file;
    bool m_replaced = false;
    int m_noted = -1; // where a signal handler finds its name, if anywhere
};

/// One name in a folder, and what it names (a link: what the link names, Other when nothing).
struct FolderEntry
{
    QString name;
    File::Kind kind = File::Kind::Other;
    bool hidden = false; // as the system hides it: a name that starts with a dot, or so marked
};

/// The names in the folder at path, "." and ".." left out, in no particular order: the folder read
/// once, what each name is told by that reading where the system tells it. None where the folder
/// cannot be read.
[[nodiscard]] std::vector<FolderEntry> entriesOf(const QString &path);

/// The path of the file that path names, every link followed.
[[nodiscard]] QString resolved(const QString &path);
/// What the file at path is now.
[[nodiscard]] FileSnapshot snapshotOf(const QString &path);
/// The folder where the user's programs keep their data, as an absolute path; empty where the
/// user has none.
[[nodiscard]] QString userDataFolder();
/// Why userDataFolder() is empty: no home folder named, or one named (by HOME, or in the user
/// database where HOME names none) whose name is not valid UTF-8, which Quindrel cannot name.
enum class NoDataFolder { NoHome, HomeNotUtf8, UserHomeNotUtf8 };
[[nodiscard]] NoDataFolder whyNoUserDataFolder();
/// Removes the file at path, if it can.
void remove(const QString &path) noexcept;

} // namespace FileSystem
} // namespace Quindrel
