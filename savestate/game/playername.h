#pragma once

// The player's name as the game keeps it: eight tiles of its font, padded with blanks. The name
// grid offers A to Z, 0 to 9, the blank, "-" and "."; a slot of the battery save whose name is
// all blanks is empty.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace Quindrel {

inline constexpr int PlayerNameLength = 8;
inline constexpr std::uint8_t BlankTile = 0xF4;

/// The character that a tile of the name grid shows, or nothing for another tile.
[[nodiscard]] std::optional<QChar> nameCharacter(std::uint8_t tile);

/// The text of the game's tile codes: 0xD0-0xD9 digits, 0xDA-0xF3 A to Z, 0xF4 a blank, 0xF6 "-",
/// 0xCF "."; other codes show as "?". Blanks at the end are left out.
[[nodiscard]] QString playerNameFromTiles(QByteArrayView tiles);

/// The eight tiles of a name of up to eight characters, a to z taken as A to Z, padded with
/// blanks. Throws SaveStateError, naming the character (by its code where it cannot be seen), for
/// one that the name grid lacks, any other letter among them; the caller keeps text to at most
/// eight characters.
[[nodiscard]] QByteArray playerNameTiles(const QString &text);

} // namespace Quindrel
