/*
 * Steps through length-prefixed records in a byte region, and builds on that walk the lookup and
 * the refusals that callers share. A walker keeps one cursor: next() works out where the tag and
 * the data lie, checks both against the region, and moves the cursor once the record proves
 * complete. onlyRecord drives a walker to the end of the region; checkedCpuRam takes such a
 * possibly empty result and yields the record or throws.
 */
#include "savestate/formats/records.h"

#include "savestate/formats/littleendian.h"
#include "savestate/game/saveerror.h"

#include <array>

namespace Quindrel {

namespace {

constexpr qint64 LengthSize = 4;
// The longest name that a NUL ends (Mesen2's are under 100 bytes).
constexpr qint64 LongestName = 256;

} // namespace

RecordWalker::RecordWalker(FileBytes &bytes, qint64 start, qint64 end, RecordLayout layout)
    : m_bytes(bytes)
    , m_at(start)
    , m_end(std::min(end, bytes.size()))
    , m_layout(layout)
{
    // A start equal to the end is an empty region, whose first next() returns none. An end beyond
    // the data has already been lowered to size().
    if (start < 0 || start > m_end)
        FileBytes::throwCutShort();
}

std::optional<Record> RecordWalker::next()
{
    if (m_at == m_end)
        return std::nullopt;
    const qint64 left = m_end - m_at;
    Record record;
    record.offset = m_at;
    qint64 tagStart = m_at;
    qint64 tagSize = m_layout.tagSize;
    switch (m_layout.tag) {
    case RecordLayout::Tag::Fixed:
        break;
    case RecordLayout::Tag::LengthPrefixed:
        // With a length byte of 3 at offset 100, the tag is bytes 101 to 103, the u32 length 104
        // to 107, and the data starts at 108.
        tagStart = m_at + 1;
        tagSize = static_cast<std::uint8_t>(m_bytes.read(m_at, 1).at(0));
        break;
    case RecordLayout::Tag::NulTerminated: {
        // The NUL must lie inside this window, so the tag itself has at most 255 bytes.
        const QByteArray window = m_bytes.read(m_at, std::min(left, LongestName));
        tagSize = window.indexOf('\0');
        if (tagSize < 0)
            FileBytes::throwCutShort();
        break;
    }
    }
    const qint64 tagEnd = tagStart + tagSize + (m_layout.tag == RecordLayout::Tag::NulTerminated ? 1 : 0);
    if (tagEnd - m_at + LengthSize > left)
        FileBytes::throwCutShort();
    record.tag = m_bytes.read(tagStart, tagSize);
    std::array<char, LengthSize> length{};
    m_bytes.readInto(tagEnd, LengthSize, length.data());
    record.length = readU32le(QByteArrayView(length.data(), LengthSize), 0);
    record.data = tagEnd + LengthSize;
    // Rounds up to the alignment: 13 bytes at alignment 8 give 20 / 8 * 8 = 16. The sum is 64-bit,
    // so a length near the u32 limit does not wrap.
    const qint64 padded = (record.length + m_layout.alignment - 1) / m_layout.alignment * m_layout.alignment;
    if (padded > m_end - record.data)
        FileBytes::throwCutShort();
    record.end = record.data + padded;
    m_at = record.end;
    return record;
}

void refuseMoreThanOne(const char *what, const QString &emulator)
{
    throw SaveStateError(QStringLiteral("It holds more than one %1, and Quindrel cannot tell which one %2 loads, so it "
                                        "leaves the file alone. Save the state again in the emulator.")
                             .arg(QLatin1String(what), emulator));
}

std::optional<Record> onlyRecord(FileBytes &bytes, qint64 start, qint64 end, RecordLayout layout, QByteArrayView tag,
                                 const char *what, const QString &emulator)
{
    std::optional<Record> found;
    RecordWalker walker(bytes, start, end, layout);
    while (const std::optional<Record> record = walker.next()) {
        if (record->tag != tag)
            continue;
        if (found)
            refuseMoreThanOne(what, emulator);
        // The walk goes on after a match, to find a second one; damage later in the region
        // therefore throws too.
        found = record;
    }
    return found;
}

void refuseNoCpuRam(const char *missing)
{
    throw SaveStateError(QStringLiteral("It holds no %1, so it is damaged. Save the state again in the emulator.")
                             .arg(QLatin1String(missing)));
}

void checkCpuRamSize(qint64 held, const char *called)
{
    if (held != CpuRamSize)
        throw SaveStateError(QStringLiteral("Its %1 holds %2 bytes, not %3, so it is damaged. Save the state again in "
                                            "the emulator.")
                                 .arg(QLatin1String(called))
                                 .arg(held)
                                 .arg(CpuRamSize));
}

// The result refers into the caller's optional, so it is valid only as long as that lives.
const Record &checkedCpuRam(const std::optional<Record> &ram, const char *missing, const char *called)
{
    if (!ram)
        refuseNoCpuRam(missing);
    checkCpuRamSize(ram->length, called);
    return *ram;
}

} // namespace Quindrel
