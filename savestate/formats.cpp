#include "savestate/formats.h"

#include "savestate/quindrel.h"

#include <QRegularExpression>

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

bool nameMatches(const QString &fileName, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        const QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                            QRegularExpression::CaseInsensitiveOption);
        if (expression.match(fileName).hasMatch())
            return true;
    }
    return false;
}

QByteArray MemoryBytes::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset + length > m_bytes.size())
        throw SaveStateError(QStringLiteral("It is cut short: it ends before the data it announces."));
    return m_bytes.mid(offset, length);
}

} // namespace Quindrel
