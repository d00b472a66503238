#include "savestate/formats.h"

#include "savestate/saveerror.h"

#include <algorithm>
#include <array>

namespace Quindrel {

std::span<const SaveFormat *const> formats()
{
    // The formats with a magic first; NESticle, which has none, takes what is left.
    static const std::array<const SaveFormat *, 6> table{
        &fceuxFormat(), &mednafenFormat(), &nestopiaFormat(), &retroArchFormat(), &batterySaveFormat(),
        &nesticleFormat(),
    };
    return table;
}

const SaveFormat &formatOf(QByteArrayView head, qint64 size, const QString &fileName)
{
    for (const SaveFormat *format : formats()) {
        if (format->recognises(head, size, fileName))
            return *format;
    }
    return nesticleFormat();
}

QStringList saveFileNamePatterns()
{
    QStringList patterns;
    for (const SaveFormat *format : formats()) {
        for (const QString &pattern : format->fileNamePatterns()) {
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns;
}

void FileBytes::throwCutShort()
{
    throw SaveStateError(QStringLiteral("It is cut short: it ends before the data it announces."));
}

void MemoryBytes::readInto(qint64 offset, qint64 length, char *out)
{
    if (offset < 0 || length < 0 || offset > m_bytes.size() || length > m_bytes.size() - offset)
        throwCutShort();
    std::copy_n(m_bytes.constData() + offset, length, out);
}

} // namespace Quindrel
