#include "savestate/savestatefile.h"

#include "savestate/atomicreplace.h"
#include "savestate/backups.h"
#include "savestate/filesystem.h"
#include "savestate/formats.h"
#include "savestate/saveerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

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
        if (offset < m_windowStart || offset + length > m_windowStart + m_window.size()) {
            // The first read takes the start of the file: the head that tells the format, and with
            // it the RAM of a NESticle state and the headers and RAM of most others, in one read.
            // Later ones take what headers further in need; a field is read as it is.
            const qint64 window = m_window.isEmpty() && offset == 0 ? 0x2800 : 512;
            m_windowStart = offset;
            m_window.resize(std::min(std::max(length, window), m_size - offset));
            const qint64 got = m_file.readAt(offset, m_window.data(), m_window.size());
            m_window.truncate(got);
            if (got < length)
                throw SaveStateError(QStringLiteral("It became shorter while Quindrel read it."));
        }
        std::copy_n(m_window.constData() + (offset - m_windowStart), length, out);
    }

    /// Forgets what was read, after the file was written.
    void forget()
    {
        m_window.clear();
        m_windowStart = -1;
    }

private:
    const FileSystem::File &m_file;
    qint64 m_size;
    qint64 m_windowStart = -1;
    QByteArray m_window;
};

SaveStateFile::SaveStateFile(const QString &path, int slot, Access access, Locate locate, const KnownLayout *known)
    : m_path(path)
    , m_slot(slot)
    , m_access(access)
{
    if (path.isEmpty())
        throw SaveStateError(QStringLiteral("No save state is open. Choose one with File > Load."));
    // A name that is not valid UTF-8 reaches Quindrel with U+FFFD in place of its bad bytes, which
    // may well name another file: refused rather than risk it.
    if (path.contains(QChar::ReplacementCharacter))
        fail(QStringLiteral("Its name is not valid UTF-8 text, so Quindrel cannot be sure to open this very file. "
                            "Rename it to open it."));
    try {
        m_file = std::make_unique<FileSystem::File>(FileSystem::File::open(
            path, access == Access::Read ? FileSystem::File::Access::Read : FileSystem::File::Access::ReadWrite));
    } catch (const SaveStateError &error) {
        fail(error.message());
    }

    // Only an ordinary file: no folder, pipe or device, whatever a link points to.
    if (m_file->kind() == FileSystem::File::Kind::Folder)
        fail(QStringLiteral("It is a folder, not a file."));
    if (m_file->kind() != FileSystem::File::Kind::Ordinary)
        fail(QStringLiteral("It is not an ordinary file."));
    try {
        m_seen = m_file->snapshot();
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
    // Checked before anything is read or allocated: a damaged or hostile file may be gigabytes.
    if (m_seen.size > LargestSaveState)
        fail(QStringLiteral("It holds %1 bytes, and no save state holds more than %2 MB, so it is none. Choose the "
                            "file that the emulator saved.")
                 .arg(m_seen.size)
                 .arg(LargestSaveState / (qint64{1024} * 1024)));
    const FileSnapshot &seen = m_seen;
    const qint64 size = seen.size;
    m_bytes = std::make_unique<DescriptorBytes>(*m_file, size);
    if (locate == Locate::Yes && known && known->slot == slot && known->seen == seen) {
        m_format = known->format;
        m_located.ram = known->ram;
        return;
    }
    if (locate == Locate::Nothing)
        return;
    try {
        const QByteArray head = m_bytes->read(0, std::min<qint64>(HeadSize, size));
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
}

std::optional<KnownLayout> SaveStateFile::layout() const
{
    if (m_located.decoded || !m_format || m_located.ram.size == 0)
        return std::nullopt;
    return KnownLayout{m_seen, m_slot, m_format, m_located.ram};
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
    QByteArray bytes(field.width, '\0');
    for (int i = field.width - 1, rest = value; i >= 0; --i, rest >>= 8)
        bytes[i] = static_cast<char>(rest & 0xFF);
    m_staged.emplace_back(field, bytes);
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
    try {
        Backups::backUpOnce(m_path, *m_file);
        if (m_located.decoded)
            commitEncoded();
        else
            commitInPlace();
    } catch (const SaveStateError &error) {
        m_staged.clear();
        fail(error.message());
    }
    m_staged.clear();
}

void SaveStateFile::replaceWith(const QByteArray &bytes)
{
    Q_ASSERT(m_access == Access::Write);
    try {
        Backups::backUpNow(m_path, *m_file);
        m_seen = replaceFile(m_path, m_seen, bytes);
    } catch (const SaveStateError &error) {
        fail(error.message());
    }
}

void SaveStateFile::commitInPlace()
{
    // What each field held, to be put back should a later field fail; a single field has none.
    std::vector<QByteArray> before;
    if (m_staged.size() > 1) {
        for (const auto &[field, bytes] : m_staged)
            before.push_back(m_bytes->read(m_located.ram.offsetOf(field.address), field.width));
    }
    // An emulator that saved anew since the file was opened keeps its save.
    if (m_file->snapshot() != m_seen)
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel read it; nothing was written."));
    std::size_t written = 0;
    try {
        for (; written < m_staged.size(); ++written) {
            const auto &[field, bytes] = m_staged[written];
            // Never past the end: a file that another program cut short meanwhile (an emulator
            // rewriting it) is not lengthened again with this save's bytes after a hole.
            m_file->writeWithin(m_located.ram.offsetOf(field.address), bytes.constData(), bytes.size());
        }
        m_seen = m_file->snapshot();
        // Some file systems report a failed write only when the file is closed.
        m_file->close();
    } catch (const SaveStateError &) {
        if (m_file->isOpen()) {
            for (std::size_t i = 0; i < written && i < before.size(); ++i) {
                try {
                    m_file->writeWithin(m_located.ram.offsetOf(m_staged[i].first.address), before[i].constData(),
                                        before[i].size());
                } catch (const SaveStateError &) {
                    break; // the file refuses writes altogether now
                }
            }
        }
        throw;
    }
    m_bytes->forget();
}

void SaveStateFile::commitEncoded()
{
    QByteArray data = *m_located.decoded;
    for (const auto &[field, bytes] : m_staged)
        data.replace(m_located.ram.offsetOf(field.address), bytes.size(), bytes);
    // Replaced whole: only if it is still what was read.
    m_seen = replaceFile(m_path, m_seen, m_located.encode(data));
    m_located.decoded = std::move(data);
}

} // namespace Quindrel
