#include "savestate/document/savestatefile.h"

#include "savestate/system/atomicreplace.h"
#include "savestate/system/backups.h"
#include "savestate/system/filesystem.h"
#include "savestate/formats/formats.h"
#include "savestate/game/gameranges.h"
#include "savestate/game/saveerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <span>

namespace Quindrel {

// The file's bytes read at offsets, a window of them at a time, so that finding the RAM through a
// format's headers costs a read or two.
class SaveStateFile::DescriptorBytes final : public FileBytes
{
public:
    DescriptorBytes(const FileSystem::File &file, qint64 size)
        : m_file(file)
        , m_size(size)
    {
    }

    [[nodiscard]] qint64 size() const override { return m_size; }

    void readInto(qint64 offset, qint64 length, char *out) override
    {
        if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
            throwCutShort();
        // The first read at the start takes the whole file and keeps it: its head tells the
        // format, it holds the RAM and the headers, and it tells a change that leaves the file's
        // times and size as they were (SaveStateFile::contents()).
        if (offset == 0 && m_headSize < 0)
            readWhole(length);
        if (offset + length <= m_headSize) {
            std::copy_n(m_head.constData() + offset, length, out);
            return;
        }
        // Headers further in are read a window at a time, a field as it is, into the object's
        // own small window.
        if (offset < m_windowStart || offset + length > m_windowStart + m_windowSize) {
            const qint64 size = std::min(std::max<qint64>(length, SmallWindow), m_size - offset);
            if (size <= SmallWindow) {
                m_window = m_small.data();
            } else {
                m_large.resize(size);
                m_window = m_large.data();
            }
            m_windowStart = offset;
            m_windowSize = m_file.readAt(offset, m_window, size);
            if (m_windowSize < length)
                throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
        }
        std::copy_n(m_window + (offset - m_windowStart), length, out);
    }

    /// The whole file as read.
    [[nodiscard]] const QByteArray &whole()
    {
        if (m_headSize < 0)
            readWhole(m_size);
        if (m_headSize < m_size)
            throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
        return m_head;
    }

    /// The whole file as read, taken, so that it may be changed without a copy where nothing else
    /// shares it; what was read is forgotten.
    [[nodiscard]] QByteArray takeWhole()
    {
        (void)whole();
        QByteArray taken = std::move(m_head);
        forget();
        return taken;
    }

    /// Forgets what was read, after the file was written.
    void forget()
    {
        m_headSize = -1;
        m_windowStart = -1;
        m_windowSize = 0;
    }

private:
    static constexpr qsizetype SmallWindow = 512;

    void readWhole(qint64 needed)
    {
        m_head.resize(m_size);
        m_headSize = m_file.readAt(0, m_head.data(), m_head.size());
        m_head.truncate(m_headSize);
        if (m_headSize < needed)
            throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
    }

    const FileSystem::File &m_file;
    qint64 m_size;
    QByteArray m_head;
    qint64 m_headSize = -1; // none read yet
    qint64 m_windowStart = -1;
    qint64 m_windowSize = 0;
    char *m_window = nullptr;
    std::array<char, SmallWindow> m_small{};
    QByteArray m_large;
};

namespace {

// Whether path, which holds U+FFFD, names one file for certain: each name on the way that holds
// it is in its folder as that very name (valid text, then), and no other name there, one whose
// bytes are not valid UTF-8, reads the same.
bool namesOneFile(const QString &path)
{
    for (qsizetype end = path.indexOf(QChar::ReplacementCharacter); end >= 0;
         end = path.indexOf(QChar::ReplacementCharacter, end + 1)) {
        const qsizetype start = path.lastIndexOf(QLatin1Char('/'), end) + 1;
        qsizetype stop = path.indexOf(QLatin1Char('/'), end);
        stop = stop < 0 ? path.size() : stop;
        const QString name = path.mid(start, stop - start);
        const QString folder = start == 0 ? QStringLiteral(".") : start == 1 ? QStringLiteral("/") : path.left(start - 1);
        int alike = 0;
        for (const FileSystem::FolderEntry &entry : FileSystem::entriesOf(folder))
            alike += entry.name == name ? 1 : 0;
        if (alike != 1 || !QFileInfo::exists(path.left(stop)))
            return false;
        end = stop;
    }
    return true;
}

} // namespace

SaveStateFile::SaveStateFile(const QString &path, int slot, Access access, Locate locate, const KnownLayout *known)
    : m_path(path)
    , m_slot(slot)
    , m_access(access)
{
    if (path.isEmpty())
        throw SaveStateError(QStringLiteral("No save state is open. Choose one with File > Load."));
    // A name that is not valid UTF-8 reaches Quindrel with U+FFFD in place of its bad bytes, which
    // may well name another file: refused rather than risk it. A valid name may hold U+FFFD too.
    if (path.contains(QChar::ReplacementCharacter) && !namesOneFile(path))
        fail(QStringLiteral("Its name is not valid UTF-8 text, so Quindrel cannot be sure to open this very file. "
                            "Rename it to open it."));
    try {
        m_file.emplace(access == Access::Read ? FileSystem::File::open(path, FileSystem::File::Access::Read)
                                              : FileSystem::File::openForSave(path));
    } catch (const SaveStateError &error) {
        fail(error.message());
    }

    // Only an ordinary file: no folder, pipe or device, whatever a link points to.
    if (m_file->kind() == FileSystem::File::Kind::Folder)
        fail(QStringLiteral("It is a folder, not a file."));
    if (m_file->kind() != FileSystem::File::Kind::Ordinary)
        fail(QStringLiteral("It is not an ordinary file."));
    m_seen = m_file->openedAs();
    // Checked before anything is read or allocated: a damaged or hostile file may be gigabytes.
    if (m_seen.size > LargestSaveState)
        fail(QStringLiteral("It holds %1 bytes, and no save state holds more than %2 MB, so it is none. Choose the "
                            "file that the emulator saved.")
                 .arg(m_seen.size)
                 .arg(LargestSaveState / (qint64{1024} * 1024)));
    const FileSnapshot &seen = m_seen;
    const qint64 size = seen.size;
    m_bytes = std::make_unique<DescriptorBytes>(*m_file, size);
    if (locate == Locate::Nothing)
        return;
    if (locate == Locate::Yes && known && known->slot == slot && known->seen == seen) {
        keepContents();
        if (sameBytes(known->contents, m_contents)) {
            // Shared with what the document and the backups keep, which then compare at once.
            m_contents = known->contents;
            m_format = known->format;
            m_located.ram = known->ram;
            return;
        }
    }
    try {
        // The head from the whole file, read once, where the RAM is located now; else straight
        // from the file, the head alone.
        QByteArray head;
        if (locate == Locate::Yes) {
            head = m_bytes->whole().left(HeadSize);
        } else {
            head.resize(std::min<qint64>(HeadSize, size));
            if (m_file->readAt(0, head.data(), head.size()) < head.size())
                throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
        }
        m_format = &formatOf(head, size, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
    if (locate == Locate::Yes)
        this->locate(slot);
}

void SaveStateFile::locate(int slot)
{
    m_slot = slot;
    try {
        m_located = m_format->locate(*m_bytes, slot);
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
    keepContents();
}

void SaveStateFile::keepContents()
{
    try {
        m_contents = m_bytes->whole();
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
}

bool SaveStateFile::holdsWhatWasRead() const
{
    QByteArray now(m_seen.size, Qt::Uninitialized);
    return m_file->readAt(0, now.data(), now.size()) == now.size() && now == m_contents;
}

std::optional<KnownLayout> SaveStateFile::layout() const
{
    if (m_located.decoded || !m_format || m_located.ram.size == 0)
        return std::nullopt;
    return KnownLayout{m_seen, m_contents, m_slot, m_format, m_located.ram};
}

SaveStateFile::~SaveStateFile() = default;

qint64 SaveStateFile::size() const
{
    return m_bytes->size();
}

FileBytes &SaveStateFile::bytes()
{
    return *m_bytes;
}

void SaveStateFile::fail(const QString &reason) const
{
    const QString action = m_access == Access::Read ? QStringLiteral("Cannot read the save state %1:\n%2")
                                                    : QStringLiteral("Cannot write to the save state %1:\n%2");
    throw SaveStateError(action.arg(QDir::toNativeSeparators(m_path), reason));
}

bool SaveStateFile::holds(const Field &field) const
{
    return m_located.ram.holds(field.address, field.width);
}

std::array<std::uint8_t, 2> SaveStateFile::readField(const Field &field)
{
    if (!holds(field))
        fail(QStringLiteral("It is %1, which keeps no %2.").arg(m_format->name(), QLatin1String(field.name)));
    const qint64 offset = m_located.ram.offsetOf(field.address);
    std::array<std::uint8_t, 2> bytes{};
    try {
        const qint64 width = std::min<qint64>(field.width, bytes.size());
        if (m_located.decoded)
            std::memcpy(bytes.data(), m_located.decoded->constData() + offset, static_cast<size_t>(width));
        else
            m_bytes->readInto(offset, width, reinterpret_cast<char *>(bytes.data()));
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
    return bytes;
}

std::uint8_t SaveStateFile::readByte(const Field &field)
{
    return readField(field)[0];
}

std::uint16_t SaveStateFile::readWord(const Field &field)
{
    const auto bytes = readField(field);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

int SaveStateFile::readNumber(const Field &field)
{
    return field.width == 1 ? readByte(field) : readWord(field);
}

void SaveStateFile::stage(const Field &field, int value)
{
    Q_ASSERT(m_access == Access::Write);
    if (!holds(field))
        fail(QStringLiteral("It is %1, which keeps no %2.").arg(m_format->name(), QLatin1String(field.name)));
    Q_ASSERT(field.width == 1 || field.width == 2);
    std::array<char, 2> bytes{};
    for (int i = field.width - 1, rest = value; i >= 0; --i, rest >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(rest & 0xFF);
    // A field staged again (two flags of one byte) takes its new value in its place: each byte is
    // written once, so that a save cut short can take back exactly what it stored.
    for (auto &[staged, stagedBytes] : m_staged) {
        if (staged.address == field.address && staged.width == field.width) {
            stagedBytes = bytes;
            return;
        }
    }
    m_staged.append({field, bytes});
}

void SaveStateFile::stageBits(const Field &field, std::uint8_t mask, std::uint8_t value)
{
    Q_ASSERT(field.width == 1);
    // On the byte as staged so far: the bits of two flags of one byte are staged one after the other.
    int byte = -1;
    for (const auto &[staged, bytes] : m_staged) {
        if (staged.address == field.address && staged.width == 1)
            byte = static_cast<std::uint8_t>(bytes.at(0));
    }
    if (byte < 0)
        byte = readByte(field);
    stage(field, (byte & ~mask) | (value & mask));
}

void SaveStateFile::commit()
{
    const Backups::Version before{m_seen, m_contents};
    try {
        Backups::backUpOnce(m_path, *m_file, before, LargestSaveState);
        if (m_located.decoded)
            commitEncoded();
        else
            commitInPlace();
    } catch (const SaveStateError &error) {
        m_staged.clear();
        fail(error.message());
    }
    m_staged.clear();
    Backups::wrote(before, {m_seen, m_contents});
}

void SaveStateFile::replaceWith(const QByteArray &bytes)
{
    Q_ASSERT(m_access == Access::Write);
    const FileSnapshot seen = m_seen;
    QByteArray replaced;
    try {
        // Replaced only while it holds the bytes copied: every version that goes is in a copy.
        replaced = Backups::backUpNow(m_path, *m_file, m_seen, LargestSaveState);
        m_seen = replaceFile(m_path, m_seen, &replaced, bytes);
        m_contents = bytes;
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
    Backups::wrote({seen, replaced}, {m_seen, m_contents});
}

namespace {

// Bytes to write at offsets, fields that follow each other in the file joined into one run.
class Runs
{
public:
    struct Run
    {
        qint64 offset;
        qsizetype start; // in bytes()
        qsizetype length;
    };

    void add(qint64 offset, const char *bytes, qsizetype length)
    {
        if (m_runs.isEmpty() || m_runs.last().offset + m_runs.last().length != offset)
            m_runs.append({offset, m_bytes.size(), 0});
        m_bytes.append(bytes, length);
        m_runs.last().length += length;
    }

    /// The runs as pieces to write, each pointing into this object's bytes.
    [[nodiscard]] std::span<const FileSystem::File::Piece> pieces()
    {
        m_pieces.clear();
        for (const Run &run : m_runs)
            m_pieces.append({run.offset, bytesOf(run), run.length});
        return {m_pieces.constData(), static_cast<size_t>(m_pieces.size())};
    }

    [[nodiscard]] const QVarLengthArray<Run, 16> &runs() const { return m_runs; }
    [[nodiscard]] const char *bytesOf(const Run &run) const { return m_bytes.constData() + run.start; }
    [[nodiscard]] char *bytesOf(const Run &run) { return m_bytes.data() + run.start; }

private:
    QVarLengthArray<Run, 16> m_runs;
    QVarLengthArray<char, 64> m_bytes;
    QVarLengthArray<FileSystem::File::Piece, 16> m_pieces;
};

} // namespace

void SaveStateFile::commitInPlace()
{
    // The staged fields in the order staged, each run of fields that follow each other in the file
    // written at once (an editor's row of items is one write).
    Runs runs;
    for (const auto &[field, bytes] : m_staged)
        runs.add(m_located.ram.offsetOf(field.address), bytes.data(), field.width);
    // What each run held, to be put back should a later one fail; a single field has none.
    Runs before = runs;
    if (m_staged.size() > 1) {
        for (const Runs::Run &run : before.runs())
            m_bytes->readInto(run.offset, run.length, before.bytesOf(run));
    }
    // An emulator that saved anew since the file was opened keeps its save: told by the file's
    // times and size, and by its bytes where times in whole seconds tell nothing.
    if (m_file->snapshot() != m_seen || !holdsWhatWasRead())
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel read it; nothing was written."));
    qsizetype written = 0;
    try {
        // Never past the end: a file that another program cut short meanwhile (an emulator
        // rewriting it) is not lengthened again with this save's bytes after a hole.
        m_seen = m_file->writeWithin(runs.pieces(), written);
        QByteArray after = m_bytes->takeWhole();
        for (const Runs::Run &run : runs.runs())
            std::copy_n(runs.bytesOf(run), run.length, after.data() + run.offset);
        m_contents = after;
        // Some file systems report a failed write only when the file is closed.
        m_file->close();
    } catch (const SaveStateError &) {
        // The runs that may hold this save's bytes, the last perhaps in part, are put back.
        if (m_file->isOpen() && m_staged.size() > 1) {
            const std::span<const FileSystem::File::Piece> held = before.pieces();
            const auto putBack = held.first(std::min(static_cast<size_t>(written), held.size()));
            qsizetype restored = 0;
            try {
                m_file->writeWithin(putBack, restored);
            } catch (const SaveStateError &) {
                // the file refuses writes altogether now, or was cut short: what lies within it is back
            }
        }
        // As Quindrel left it, put back: its snapshot now, kept with the bytes that were read, so
        // that the next access takes it as unchanged only where it holds them again. (One that
        // another program cut short holds others.)
        try {
            if (m_file->isOpen())
                m_seen = m_file->snapshot();
        } catch (const SaveStateError &) {
        }
        throw;
    }
    m_bytes->forget();
}

void SaveStateFile::commitEncoded()
{
    // Patched where it lies, and put back as it was should the file not be replaced.
    QByteArray &data = *m_located.decoded;
    Runs before;
    for (const auto &[field, bytes] : m_staged) {
        const qint64 offset = m_located.ram.offsetOf(field.address);
        before.add(offset, data.constData() + offset, field.width);
    }
    for (const auto &[field, bytes] : m_staged)
        std::copy_n(bytes.data(), field.width, data.data() + m_located.ram.offsetOf(field.address));
    try {
        // Replaced whole: only if it is still what was read.
        const QByteArray encoded = m_located.encode(data);
        m_seen = replaceFile(m_path, m_seen, &m_bytes->whole(), encoded);
        m_contents = encoded;
    } catch (const SaveStateError &) {
        for (const Runs::Run &run : before.runs())
            std::copy_n(before.bytesOf(run), run.length, data.data() + run.offset);
        throw;
    }
}

bool looksLikeAnotherGame(SaveStateFile &file)
{
    int kept = 0;
    int outside = 0;
    for (const FieldRange &range : Fields::GameRanges) {
        if (!file.holds(range.field))
            continue;
        ++kept;
        const int value = file.readNumber(range.field);
        outside += value < range.minimum || value > range.maximum ? 1 : 0;
    }
    return outside * 2 > kept;
}

QString anotherGameNote(const QString &fileName)
{
    return QStringLiteral("Most values of %1 lie outside what Zelda 2 uses: it may be a save state of another game.")
        .arg(fileName);
}

} // namespace Quindrel
