#pragma once

// The table of every format Quindrel reads. A file's format is the one that claims it most
// strongly (its magic, then its exact size, then its name); a file that none claims, or that
// starts as another kind of file does (a ROM, a picture, an archive), is refused.

#include "savestate/formats/saveformat.h"

#include <span>
#include <vector>

namespace Quindrel {

[[nodiscard]] std::span<const SaveFormat *const> formats();

/// The format of a file from its first bytes, its size and its name; throws SaveStateError with
/// the reason (for the player) when it is no save state that Quindrel reads.
[[nodiscard]] const SaveFormat &formatOf(QByteArrayView head, qint64 size, const QString &fileName);

/// The patterns of every name that the formats' emulators give their files.
[[nodiscard]] QStringList saveFileNamePatterns();

/// Whether name is one that the emulator of format gives its files, by the patterns of its
/// description ("*" and an ending), whatever the case of its letters; of any format of the table
/// where format is null. A format outside the table names no file.
[[nodiscard]] bool isSaveFileName(QStringView name, const SaveFormat *format = nullptr);

/// The formats of the emulators, in the order in which the texts that list them name them.
[[nodiscard]] std::vector<const SaveFormat *> namedFormats();

/// The emulators whose save states Quindrel reads, as the Help box, the package's description and
/// the software centres' entry name them: "NESticle, FCEUX, ... and RetroArch (its Nestopia and
/// FCEUmm cores, also in EmulatorJS)".
[[nodiscard]] QString emulatorNames();

// The formats themselves, each defined in a file of its own.
const SaveFormat &fceuxFormat();
const SaveFormat &mednafenFormat();
const SaveFormat &nestopiaFormat();
const SaveFormat &retroArchFormat();
const SaveFormat &mesenFormat();
const SaveFormat &batterySaveFormat();
const SaveFormat &nesticleFormat();

} // namespace Quindrel
