#pragma once

// FCEUX's payload, which FCEUmm (RetroArch's and EmulatorJS's NES core) keeps alike inside its
// RetroArch states: sections [u8 type][u32 size]; section 1, the CPU, holds chunks
// [4-byte name][u32 size][data], one of them "RAM" with the 2 KB of CPU RAM.

#include "savestate/formats/saveformat.h"

namespace Quindrel::Fceux {

/// The offset of the CPU RAM in the payload at [start, end) of bytes; throws SaveStateError,
/// with emulator as the program that wrote it.
[[nodiscard]] qint64 findRam(FileBytes &bytes, qint64 start, qint64 end, const QString &emulator);

} // namespace Quindrel::Fceux
