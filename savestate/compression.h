#pragma once

// The compressions that emulators wrap their save states in: zlib streams (FCEUX, Nestopia's RAM,
// RetroArch's RZIP chunks) and gzip files (Mednafen). Damaged data throws SaveStateError with the
// reason only; the caller names the file.

#include <QByteArray>
#include <QByteArrayView>

namespace Quindrel::Compression {

enum class Wrapper { Zlib, Gzip };

/// The data of one whole stream. With expectedSize >= 0 the stream must unpack to exactly that
/// many bytes; in any case to no more than MaximumSize, so that no file can exhaust the memory.
[[nodiscard]] QByteArray inflate(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize = -1);

/// One whole stream holding data, at zlib's default level.
[[nodiscard]] QByteArray deflate(QByteArrayView data, Wrapper wrapper);

/// Far more than any save state of the NES unpacks to.
inline constexpr qsizetype MaximumSize = qsizetype{16} * 1024 * 1024;

} // namespace Quindrel::Compression
