#pragma once

// The program's historic routines for one field of the current save state, SaveStatePath (and
// SaveStateSlot for a battery save): each opens the file, touches its field and closes the file
// before it returns, through a SaveStateDocument of that path. The windows do not use them: each
// is handed the main window's document (savestatedocument.h).

#include "savestate/game/saveerror.h"
#include "savestate/game/typedtext.h"

#include <QString>

#include <cstdint>

namespace Quindrel {

class SaveFormat;

/// The full path of the current save state of the routines below; empty until one is set.
extern QString SaveStatePath;
/// The slot (1 to 3) of the current save state when it is a battery save; otherwise 0.
extern int SaveStateSlot;

/// Returns the byte at RAM \a address of the current save state.
[[nodiscard]] std::uint8_t ReadByte(std::uint16_t address);

/// Returns the two bytes at RAM \a address as one number 0-65535. The game keeps the high byte
/// first, at \a address, and the low byte after it.
[[nodiscard]] std::uint16_t ReadWord(std::uint16_t address);

/// Stores \a value as one byte at RAM \a address: above 255 it is stored as 255, a fraction
/// rounds to the nearest whole number and an exact half to the even one. A negative value, NaN or
/// infinity is refused before the file is opened.
void WriteByte(std::uint16_t address, double value);
/// Stores the number written in \a text (see wholeNumberFromText) as WriteByte(address, value) does.
void WriteByte(std::uint16_t address, const QString &text);

/// Stores \a value as two bytes at RAM \a address, high byte first, so that ReadWord gives it
/// back; above 65535 it is stored as 65535, otherwise as WriteByte converts.
void WriteWord(std::uint16_t address, double value);
/// Stores the number written in \a text (see wholeNumberFromText) as WriteWord(address, value) does.
void WriteWord(std::uint16_t address, const QString &text);

/// Throws SaveStateError unless \a path names a save state that Quindrel can edit (for a battery
/// save, in \a slot); returns its format. Nothing is created or changed.
const SaveFormat &checkSaveState(const QString &path, int slot = 0);

} // namespace Quindrel
