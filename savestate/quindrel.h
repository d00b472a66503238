#pragma once

// Quindrel's only contact with the save-state file. Every routine opens the file that
// SaveStatePath names, touches exactly one field, and closes it again before it returns: no copy
// of the file is kept, and nothing stays open between two calls. A routine that cannot do its job
// throws SaveStateError, whose text is ready to be shown to the player; the window that started
// the action shows it.

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace Quindrel {

/// The full path of the current save state; empty until one is chosen in the open dialog.
extern QString SaveStatePath;

/// A field access or a value that failed, with a message for the player.
class SaveStateError : public std::runtime_error
{
public:
    explicit SaveStateError(const QString &message);
    [[nodiscard]] QString message() const;
};

/// Returns the byte at \a offset of the current save state.
[[nodiscard]] std::uint8_t ReadByte(std::int64_t offset);

/// Returns the two bytes at \a offset as one number 0-65535. The save state keeps the high byte
/// first, at \a offset, and the low byte after it.
[[nodiscard]] std::uint16_t ReadWord(std::int64_t offset);

/// Stores \a value as one byte at \a offset: above 255 it is stored as 255, a fraction rounds to
/// the nearest whole number and an exact half to the even one. A negative value, NaN or infinity
/// is refused before the file is opened.
void WriteByte(std::int64_t offset, double value);
/// Stores the number written in \a text (see valueFromText) as WriteByte(offset, value) does.
void WriteByte(std::int64_t offset, const QString &text);

/// Stores \a value as two bytes at \a offset, high byte first, so that ReadWord gives it back;
/// above 65535 it is stored as 65535, otherwise as WriteByte converts.
void WriteWord(std::int64_t offset, double value);
/// Stores the number written in \a text (see valueFromText) as WriteWord(offset, value) does.
void WriteWord(std::int64_t offset, const QString &text);

/// Sets the bits of \a mask in the byte at \a offset to those of \a bits, keeping every other bit of
/// it, in one access of the file for writing.
void writeBits(std::int64_t offset, std::uint8_t mask, std::uint8_t bits);

/// Throws SaveStateError unless \a path names an existing file, readable and long enough to hold
/// every field. Nothing is created or changed.
void checkSaveState(const QString &path);

/// Takes \a text as a field value: a decimal number with an optional fraction, blanks around it
/// allowed, not negative. Throws SaveStateError, whose message says what a field of \a maximum
/// accepts, for anything else. The number is returned as written, unclamped and unrounded.
[[nodiscard]] double valueFromText(const QString &text, int maximum);

/// Reads hexadecimal text (an optional "&H" in front) from its rightmost eight digits;
/// 0 for text that is not hexadecimal.
[[nodiscard]] std::uint32_t HexToValue(const QString &text);

/// The 16-bit pattern of a signed word as an unsigned number: -1 gives 65535.
[[nodiscard]] std::uint16_t WordToValue(std::int16_t word);

} // namespace Quindrel
