#pragma once

// What a player types into a text box, taken as a field's number, and the conversions of numbers
// that the program has always made.

#include <QString>

#include <cstdint>

namespace Quindrel {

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
