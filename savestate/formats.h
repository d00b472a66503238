#pragma once

// The table of every format Quindrel reads, in the order in which they are tried.

#include "savestate/saveformat.h"

#include <span>

namespace Quindrel {

[[nodiscard]] std::span<const SaveFormat *const> formats();

/// The format of a file from its first bytes, its size and its name. NESticle's states have no
/// magic, so a file that no other format claims is taken as one.
[[nodiscard]] const SaveFormat &formatOf(QByteArrayView head, qint64 size, const QString &fileName);

/// The patterns of every name that the formats' emulators give their files.
[[nodiscard]] QStringList saveFileNamePatterns();

// The formats themselves, each defined in a file of its own.
const SaveFormat &fceuxFormat();
const SaveFormat &mednafenFormat();
const SaveFormat &nestopiaFormat();
const SaveFormat &retroArchFormat();
const SaveFormat &batterySaveFormat();
const SaveFormat &nesticleFormat();

} // namespace Quindrel
