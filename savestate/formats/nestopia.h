#pragma once

// Nestopia's save state, which RetroArch's Nestopia core keeps inside its own files too: chunks
// [4-byte tag][u32 length][data], "NST\x1A" around them all; chunk "CPU" holds chunk "RAM", whose
// data is a flag byte (0 stored, 1 zlib) and the 2 KB of CPU RAM.

#include "savestate/formats/saveformat.h"

namespace Quindrel::Nestopia {

struct RamChunk
{
    qint64 state = 0;   // offset of the "NST\x1A" chunk
    qint64 cpu = 0;     // offset of the "CPU" chunk
    qint64 ram = 0;     // offset of the "RAM" chunk
    qint64 length = 0;  // of the RAM chunk's data, its flag byte included
    bool compressed = false;

    [[nodiscard]] qint64 data() const { return ram + 8; }
    /// Where the RAM itself starts when it is stored.
    [[nodiscard]] qint64 storedRam() const { return data() + 1; }
};

/// Whether head starts a Nestopia state.
[[nodiscard]] bool startsState(QByteArrayView head);

/// Finds the RAM chunk of the state at [start, end) of bytes; throws SaveStateError.
[[nodiscard]] RamChunk findRam(FileBytes &bytes, qint64 start, qint64 end);

/// Replaces a compressed RAM chunk of buffer by a stored one; returns how many bytes longer
/// buffer became. The lengths of the chunks around it grow alike.
qint64 storeRam(QByteArray &buffer, const RamChunk &chunk);

/// Compresses again the stored RAM chunk that storeRam() made, as Nestopia would: stored after all
/// when zlib cannot make it smaller. Returns how many bytes longer buffer became (negative: shorter).
qint64 compressRam(QByteArray &buffer, const RamChunk &chunk);

} // namespace Quindrel::Nestopia
