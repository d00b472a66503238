#pragma once

// The compressions that emulators wrap their save states in: zlib streams (FCEUX, Nestopia's RAM,
// RetroArch's RZIP chunks, Mesen2) and gzip files (Mednafen). Damaged data throws SaveStateError
// with the reason only; the caller names the file. No stream may unpack to more than
// LargestSaveState, however little it is packed: a valid "bomb" is refused as such.

#include <QByteArray>
#include <QByteArrayView>

namespace Quindrel::Compression {

enum class Wrapper { Zlib, Gzip };

struct Stream
{
    QByteArray data;
    qsizetype packedSize = 0; // how many bytes of the input the stream took
};

/// The stream that starts packed, which may go on after it. With expectedSize >= 0 it must
/// unpack to exactly that many bytes.
[[nodiscard]] Stream inflateStream(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize = -1);

/// The data of one stream that takes all of packed.
[[nodiscard]] QByteArray inflate(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize = -1);

/// Whether bytes start with a gzip member's magic.
[[nodiscard]] bool isGzip(QByteArrayView bytes);

/// One whole stream holding data, at zlib's default level.
[[nodiscard]] QByteArray deflate(QByteArrayView data, Wrapper wrapper);

} // namespace Quindrel::Compression
