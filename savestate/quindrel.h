#pragma once

// Quindrel's contact with the save state: which file and slot are current, the error that every
// access throws, the historic routines that read or write one field of the current save state,
// and the conversion of typed text into a field's number. A routine opens the file, touches its
// field and closes the file before it returns (savestatefile.h does the work); a window that reads
// or writes several fields at once opens a SaveStateFile itself. A SaveStateError's text is ready
// to be shown to the player; the window that started the action shows it.

#include "savestate/saveerror.h"

#include <QString>

#include <cstdint>

namespace Quindrel {

class SaveFormat;

/// The full path of the current save state; empty until one is chosen in the open dialog.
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

/// Sets the bits of \a mask in the byte at RAM \a address to those of \a bits, keeping every other
/// bit of it, in one opening of the file for writing.
void writeBits(std::uint16_t address, std::uint8_t mask, std::uint8_t bits);

/// Throws SaveStateError unless \a path names a save state that Quindrel can edit (for a battery
/// save, in \a slot); returns its format. Nothing is created or changed.
const SaveFormat &checkSaveState(const QString &path, int slot = 0);

/// Takes \a text as a field value: a decimal number with an optional fraction, blanks around it
/// allowed, not negative. Throws SaveStateError, whose message says what a field of \a maximum
/// accepts, for anything else. Returns the number rounded to the nearest whole number, an exact
/// half to the even one, on its exact decimal value; unclamped, but at most LargestWholeNumber.
[[nodiscard]] qint64 wholeNumberFromText(const QString &text, int maximum);
inline constexpr qint64 LargestWholeNumber = 1'000'000'000;

/// The number that a field of \a maximum stores for \a value: clamped at the maximum, then rounded
/// to the nearest whole number, an exact half to the even one. Throws for NaN, infinity or a
/// negative value.
[[nodiscard]] int storedValue(double value, int maximum);

/// Reads hexadecimal text (an optional "&H" in front) from its rightmost eight digits;
/// 0 for text that is not hexadecimal.
[[nodiscard]] std::uint32_t HexToValue(const QString &text);

/// The 16-bit pattern of a signed word as an unsigned number: -1 gives 65535.
[[nodiscard]] std::uint16_t WordToValue(std::int16_t word);

} // namespace Quindrel
