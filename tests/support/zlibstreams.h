#pragma once

// zlib streams packed and unpacked straight through zlib, for the tests and benchmarks that check
// the core's compressed files without the core's own code.

#include <QByteArray>
#include <QByteArrayView>

#include <zlib.h>

namespace TestSupport::Zlib {

inline constexpr int ZlibWindow = 15; // a zlib stream
inline constexpr int GzipWindow = 31; // a gzip file

/// The data of one whole stream; empty when it is damaged, or unpacks to more than limit.
[[nodiscard]] inline QByteArray unpack(QByteArrayView packed, int windowBits, qsizetype limit = qsizetype{1} << 20)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return {};
    QByteArray out(limit, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : QByteArray();
}

/// One whole stream holding data.
[[nodiscard]] inline QByteArray pack(QByteArrayView data, int windowBits, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace TestSupport::Zlib
