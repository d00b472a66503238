#include "savestate/formats/compression.h"

#include "savestate/game/saveerror.h"
#include "savestate/formats/saveformat.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace Quindrel::Compression {

namespace {

// zlib's window bits: 15 for a zlib stream, 15 + 16 for a gzip one.
int windowBits(Wrapper wrapper)
{
    return wrapper == Wrapper::Zlib ? MAX_WBITS : MAX_WBITS + 16;
}

// zlib's state for each kind of stream, made once per thread and reset for each stream: its
// buffers (a deflater's take a quarter of a megabyte) are not allocated and cleared anew for
// every file. A z_stream stays where it was made, as zlib requires.
class Streams
{
public:
    Streams() = default;
    Streams(const Streams &) = delete;
    Streams &operator=(const Streams &) = delete;
    Streams(Streams &&) = delete;
    Streams &operator=(Streams &&) = delete;
    ~Streams()
    {
        for (std::size_t i = 0; i < m_inflaters.size(); ++i) {
            if (m_inflating[i])
                inflateEnd(&m_inflaters[i]);
            if (m_deflating[i])
                deflateEnd(&m_deflaters[i]);
        }
    }

    /// A stream ready to inflate one stream of wrapper; none without the memory for it.
    z_stream *inflater(Wrapper wrapper)
    {
        const std::size_t i = wrapper == Wrapper::Zlib ? 0 : 1;
        if (m_inflating[i])
            return inflateReset(&m_inflaters[i]) == Z_OK ? &m_inflaters[i] : nullptr;
        m_inflaters[i] = z_stream{};
        m_inflating[i] = inflateInit2(&m_inflaters[i], windowBits(wrapper)) == Z_OK;
        return m_inflating[i] ? &m_inflaters[i] : nullptr;
    }

    /// A stream ready to deflate one stream of wrapper at zlib's default level.
    z_stream *deflater(Wrapper wrapper)
    {
        const std::size_t i = wrapper == Wrapper::Zlib ? 0 : 1;
        if (m_deflating[i])
            return deflateReset(&m_deflaters[i]) == Z_OK ? &m_deflaters[i] : nullptr;
        m_deflaters[i] = z_stream{};
        m_deflating[i] = deflateInit2(&m_deflaters[i], Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(wrapper), 8,
                                      Z_DEFAULT_STRATEGY) == Z_OK;
        return m_deflating[i] ? &m_deflaters[i] : nullptr;
    }

private:
    std::array<z_stream, 2> m_inflaters{};
    std::array<z_stream, 2> m_deflaters{};
    std::array<bool, 2> m_inflating{};
    std::array<bool, 2> m_deflating{};
};

thread_local Streams streams;

// The size that a gzip member announces in its last four bytes (modulo 4 GiB), where packed is
// one member: where the data is to go at first.
qsizetype announcedSize(QByteArrayView packed, Wrapper wrapper)
{
    if (wrapper != Wrapper::Gzip || packed.size() < 18)
        return -1;
    const auto *end = reinterpret_cast<const unsigned char *>(packed.data() + packed.size());
    return static_cast<qsizetype>(end[-4] | end[-3] << 8 | end[-2] << 16 | static_cast<quint32>(end[-1]) << 24);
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
    z_stream *inflater = streams.inflater(wrapper);
    if (!inflater)
        throw SaveStateError(QStringLiteral("There is not enough memory to unpack it. Close other programs and try again."));
    z_stream &stream = *inflater;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());

    // One byte more than the limit, to tell a stream that would go on from one that ends there;
    // the size that the data announces, where it does, so that it is unpacked into one buffer.
    const qsizetype limit = expectedSize >= 0 ? std::min<qsizetype>(expectedSize, LargestSaveState) : LargestSaveState;
    const qsizetype announced = announcedSize(packed, wrapper);
    // (No stream unpacks to more than 1032 times its size: a false announcement costs no more.)
    const qsizetype first = expectedSize >= 0 ? limit + 1
                            : announced >= 0  ? std::min(announced + 1, packed.size() * 1032 + 256)
                                              : packed.size() * 4 + 256;
    QByteArray data(std::min<qsizetype>(first, limit + 1), Qt::Uninitialized);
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
    z_stream *deflater = streams.deflater(wrapper);
    if (!deflater)
        throw SaveStateError(QStringLiteral("There is not enough memory to pack it. Close other programs and try again."));
    z_stream &stream = *deflater;
    QByteArray packed(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = ::deflate(&stream, Z_FINISH);
    const auto done = static_cast<qsizetype>(stream.total_out);
    if (status != Z_STREAM_END)
        throw SaveStateError(QStringLiteral("It could not be packed again. Nothing was written."));
    packed.truncate(done);
    return packed;
}

} // namespace Quindrel::Compression
