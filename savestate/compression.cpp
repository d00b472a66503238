#include "savestate/compression.h"

#include "savestate/saveerror.h"
#include "savestate/saveformat.h"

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
    throw SaveStateError(QStringLiteral("Its compressed data is damaged, so its emulator cannot load it either. "
                                        "Save the state again in the emulator."));
}

} // namespace

Stream inflateStream(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize)
{
    if (packed.size() > std::numeric_limits<uInt>::max())
        damaged();
    z_stream stream{};
    if (inflateInit2(&stream, windowBits(wrapper)) != Z_OK)
        throw SaveStateError(QStringLiteral("There is not enough memory to unpack it. Close other programs and try again."));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());

    // One byte more than the limit, to tell a stream that would go on from one that ends there.
    const qsizetype limit = expectedSize >= 0 ? std::min<qsizetype>(expectedSize, LargestSaveState) : LargestSaveState;
    QByteArray data(std::min<qsizetype>(expectedSize >= 0 ? limit + 1 : packed.size() * 4 + 256, limit + 1),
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
    const qsizetype packedSize = packed.size() - stream.avail_in;
    inflateEnd(&stream);
    if (done > limit) {
        if (expectedSize >= 0 && expectedSize <= LargestSaveState)
            throw SaveStateError(QStringLiteral("Its compressed data unpacks to more than the %1 bytes that its header "
                                                "announces, so it is damaged. Save the state again in the emulator.")
                                     .arg(expectedSize));
        throw SaveStateError(QStringLiteral("Its compressed data unpacks to more than %1 MB, more than any save state "
                                            "holds, so it is no save state of the NES. Choose the state that the "
                                            "emulator saved.")
                                 .arg((LargestSaveState >> 20)));
    }
    if (status != Z_STREAM_END)
        damaged();
    if (expectedSize >= 0 && done != expectedSize)
        throw SaveStateError(QStringLiteral("Its compressed data unpacks to %1 bytes, and its header announces %2, so "
                                            "it is damaged. Save the state again in the emulator.")
                                 .arg(done)
                                 .arg(expectedSize));
    data.truncate(done);
    return {std::move(data), packedSize};
}

QByteArray inflate(QByteArrayView packed, Wrapper wrapper, qsizetype expectedSize)
{
    Stream stream = inflateStream(packed, wrapper, expectedSize);
    if (stream.packedSize != packed.size())
        throw SaveStateError(QStringLiteral("Its compressed data is followed by %1 bytes that are no part of it, which "
                                            "Quindrel could not keep as they are, so it leaves the file alone. Save the "
                                            "state again in the emulator.")
                                 .arg(packed.size() - stream.packedSize));
    return std::move(stream.data);
}

bool isGzip(QByteArrayView bytes)
{
    return bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0x1F && static_cast<std::uint8_t>(bytes[1]) == 0x8B;
}

QByteArray deflate(QByteArrayView data, Wrapper wrapper)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(wrapper), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw SaveStateError(QStringLiteral("There is not enough memory to pack it. Close other programs and try again."));
    QByteArray packed(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = ::deflate(&stream, Z_FINISH);
    const auto done = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw SaveStateError(QStringLiteral("It could not be packed again. Nothing was written."));
    packed.truncate(done);
    return packed;
}

} // namespace Quindrel::Compression
