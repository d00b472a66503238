#pragma once

// The one walker over the records that chunked formats are made of: a tag, a u32 LE length, the
// data, and perhaps padding after it. Every length is checked against what remains of the region
// before anything is read or allocated, so a damaged length can neither reach outside the region
// nor make Quindrel allocate what it announces.
//
//   FCEUX (and FCEUmm) sections  [u8 type][u32 size]         chunks [4-byte name][u32 size]
//   Mednafen sections            [32-byte name][u32 size]    records [u8 n][n-byte name][u32 size]
//   Nestopia chunks              [4-byte tag][u32 length]
//   RetroArch blocks             [4-byte tag][u32 size], data padded to 8 bytes
//   RZIP chunks                  [u32 length]
//   Mesen2 entries               [name, NUL][u32 size]

#include "savestate/formats/saveformat.h"

#include <optional>

namespace Quindrel {

struct RecordLayout
{
    enum class Tag {
        Fixed,          // tagSize bytes (0: records have no tag)
        LengthPrefixed, // a u8 length, then that many bytes
        NulTerminated,  // bytes up to a NUL, which is not part of the tag
    };
    Tag tag = Tag::Fixed;
    int tagSize = 4;
    int alignment = 1; // the data is padded with zeros to a multiple of this
};

struct Record
{
    qint64 offset = 0; // of the record's first byte
    QByteArray tag;
    qint64 data = 0;   // offset of its data
    qint64 length = 0; // of its data
    qint64 end = 0;    // after its data and padding
};

class RecordWalker
{
public:
    /// Walks the records of bytes [start, end).
    RecordWalker(FileBytes &bytes, qint64 start, qint64 end, RecordLayout layout);

    /// The next record; none where the region ends. Throws SaveStateError ("cut short") where a
    /// record runs past the end of the region.
    [[nodiscard]] std::optional<Record> next();

    /// Where the next record starts.
    [[nodiscard]] qint64 position() const { return m_at; }

private:
    FileBytes &m_bytes;
    qint64 m_at;
    qint64 m_end;
    RecordLayout m_layout;
};

/// Refuses a file that holds two or more of a record that the emulator reads one of: it reads the
/// last, Quindrel would find the first, and so it edits neither. Throws SaveStateError, "It holds
/// more than one " what ", and Quindrel cannot tell which one " emulator " loads, ...".
[[noreturn]] void refuseMoreThanOne(const char *what, const QString &emulator);

/// The one record tagged tag in [start, end); none when there is none. Where there are two or
/// more, refuseMoreThanOne(what, emulator).
[[nodiscard]] std::optional<Record> onlyRecord(FileBytes &bytes, qint64 start, qint64 end, RecordLayout layout,
                                               QByteArrayView tag, const char *what, const QString &emulator);

/// Refuses a state without its CPU's RAM: throws SaveStateError, "It holds no " missing ", so it
/// is damaged. Save the state again in the emulator."
[[noreturn]] void refuseNoCpuRam(const char *missing);
/// Refuses a record of the CPU's RAM whose data holds other than CpuRamSize bytes (held): throws
/// SaveStateError, "Its " called " holds " held " bytes, not 2048, so it is damaged. ...".
void checkCpuRamSize(qint64 held, const char *called);
/// Both checks on the record of the CPU's RAM, none where the state holds none; returns the record.
[[nodiscard]] const Record &checkedCpuRam(const std::optional<Record> &ram, const char *missing, const char *called);

} // namespace Quindrel
