#pragma once

// Reading and writing the little-endian numbers of the formats' headers, by width and order.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace Quindrel {

/// The unsigned number of width bytes at offset, low byte first; the caller checks the bounds.
[[nodiscard]] inline std::uint64_t readUle(QByteArrayView bytes, qsizetype offset, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

[[nodiscard]] inline std::uint32_t readU32le(QByteArrayView bytes, qsizetype offset)
{
    return static_cast<std::uint32_t>(readUle(bytes, offset, 4));
}

inline void writeUle(QByteArray &bytes, qsizetype offset, int width, std::uint64_t value)
{
    for (int i = 0; i < width; ++i, value >>= 8)
        bytes[offset + i] = static_cast<char>(value & 0xFF);
}

[[nodiscard]] inline QByteArray u32le(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    writeUle(bytes, 0, 4, value);
    return bytes;
}

} // namespace Quindrel
