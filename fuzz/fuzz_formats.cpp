// libFuzzer target for the formats: any bytes, tried as a file of every format and every slot,
// must keep the formats' contract (formatcontract.h); any other outcome aborts. Telling the format
// of the bytes either names one or refuses them with a reason.

#include "fuzz/formatcontract.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const Quindrel::SaveFormat *format : Quindrel::formats()) {
        for (const int slot : {0, 1, 2, 3}) {
            if (!FormatContract::check(*format, bytes, slot).isEmpty())
                std::abort();
        }
    }
    try {
        (void)Quindrel::formatOf(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), Quindrel::HeadSize)),
                                 bytes.size(), QStringLiteral("fuzzed.sav"));
    } catch (const Quindrel::SaveStateError &error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
