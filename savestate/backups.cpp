#include "savestate/backups.h"

#include "savestate/filesystem.h"
#include "savestate/saveerror.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <optional>

namespace Quindrel::Backups {

namespace {

QSet<QString> &copiedThisRun()
{
    static QSet<QString> copied;
    return copied;
}

[[noreturn]] void cannotCopy(const QString &reason)
{
    throw SaveStateError(QStringLiteral("Quindrel keeps a copy of each save state before it first changes it, and "
                                        "could not make one in %1: %2 Nothing was written.")
                             .arg(QDir::toNativeSeparators(folder()), reason));
}

// The copies of one file name, newest last: their names end in the time, which sorts.
void keepNewest(QDir &backups, const QString &name)
{
    static const QString time = QStringLiteral(".[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9]");
    QStringList copies = backups.entryList({name + time}, QDir::Files, QDir::Name);
    while (copies.size() > KeptPerName)
        backups.remove(copies.takeFirst());
}

} // namespace

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quindrel/backups");
}

void backUpOnce(const QString &path, const FileSystem::File &file)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (copiedThisRun().contains(key))
        return;

    QByteArray bytes;
    try {
        bytes.resize(static_cast<qsizetype>(file.snapshot().size));
        if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size())
            cannotCopy(QStringLiteral("The save state became shorter while Quindrel copied it."));
    } catch (const SaveStateError &error) {
        cannotCopy(error.message());
    }

    QDir backups(folder());
    if (!QDir().mkpath(backups.path()))
        cannotCopy(QStringLiteral("The folder cannot be made."));
    const QString name = QFileInfo(path).fileName();
    // Named after the time to the millisecond; two copies in one millisecond take the next one.
    QDateTime time = QDateTime::currentDateTime();
    QString copy;
    std::optional<FileSystem::File> out;
    try {
        for (int tries = 0; !out && tries < 100; ++tries, time = time.addMSecs(1)) {
            copy = backups.filePath(name + QLatin1Char('.') + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")));
            out = FileSystem::File::createNew(copy);
        }
    } catch (const SaveStateError &error) {
        cannotCopy(error.message());
    }
    if (!out)
        cannotCopy(QStringLiteral("File exists."));
    try {
        out->writeAt(0, bytes.constData(), bytes.size());
        out->sync();
        out->close();
    } catch (const SaveStateError &error) {
        out.reset();
        FileSystem::remove(copy);
        cannotCopy(error.message());
    }
    copiedThisRun().insert(key);
    keepNewest(backups, name);
}

void startNewRun()
{
    copiedThisRun().clear();
}

} // namespace Quindrel::Backups
