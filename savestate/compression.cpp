#include "savestate/compression.h"

#include "savestate/saveerror.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace Quindrel::Compression {

namespace {

// zlib's window bits: 15 for a zlib stream, 15 + 16 for a gzip one.
int windowBits(Wrapper wrapper)
{
    return wrapper == Wrapper::Zlib ? MAX_WBITS : MAX_WBITS + 16;
}

[[noreturn]] void damaged()
{
    throw SaveStateError(QStringLiteral("Its compressed data is damaged."));
}

} // namespace

QByteArray inflate(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize)
{
    if (packed.size() > std::numeric_limits<uInt>::max())
        damaged();
    z_stream stream{};
    if (inflateInit2(&stream, windowBits(wrapper)) != Z_OK)
        throw SaveStateError(QStringLiteral("There is not enough memory to unpack it."));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());

    const qsizetype limit = expectedSize >= 0 ? expectedSize : MaximumSize;
    QByteArray data(std::min<qsizetype>(expectedSize >= 0 ? expectedSize + 1 : packed.size() * 4 + 256, limit + 1),
                    Qt::Uninitialized);
    int status = Z_OK;
    qsizetype done = 0;
    while (status == Z_OK) {
        if (done == data.size()) {
            if (data.size() > limit)
                break;
            data.resize(std::min(data.size() * 2, limit + 1));
        }
        stream.next_out = reinterpret_cast<Bytef *>(data.data() + done);
        stream.avail_out = static_cast<uInt>(data.size() - done);
        status = ::inflate(&stream, Z_NO_FLUSH);
        done = data.size() - stream.avail_out;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        damaged();
    if (done > limit || (expectedSize >= 0 && done != expectedSize)) {
        if (expectedSize >= 0)
            throw SaveStateError(QStringLiteral("Its compressed data unpacks to %1 bytes, not %2.").arg(done).arg(expectedSize));
        throw SaveStateError(QStringLiteral("It unpacks to more than any save state holds."));
    }
    data.truncate(done);
    return data;
}

QByteArray deflate(QByteArrayView data, Wrapper wrapper)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(wrapper), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw SaveStateError(QStringLiteral("There is not enough memory to pack it."));
    QByteArray packed(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = ::deflate(&stream, Z_FINISH);
    const auto done = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw SaveStateError(QStringLiteral("It could not be packed again."));
    packed.truncate(done);
    return packed;
}

} // namespace Quindrel::Compression
