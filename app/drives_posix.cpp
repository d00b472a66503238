// The drive list on Linux and its kin: the root, then the other mount points of disks.

#include "app/drives.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// The mount table escapes blanks and the like as octal: "\040" is a blank.
QString unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return QFile::decodeName(out);
}

} // namespace

QStringList mountPoints(const QString &mountTable)
{
    QStringList points;
    QSet<QString> seen; // thousands of mounts: a set, not a search of the list
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return points;
    // A mount table is read as it stands; it is never a file the program waits on.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2 && fields.at(0).startsWith("/dev/")) {
            const QString point = unescaped(fields.at(1));
            if (!seen.contains(point)) {
                seen.insert(point);
                points << point;
            }
        }
    }
    return points;
}

QList<SaveFolder> drives()
{
    QList<SaveFolder> list{{QDir::rootPath(), QDir::rootPath()}};
    QStringList others = mountPoints();
    others.sort(Qt::CaseInsensitive);
    for (const QString &point : others) {
        if (point != QDir::rootPath())
            list.append({point, point});
    }
    return list;
}
