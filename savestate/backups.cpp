#include "savestate/backups.h"

#include "savestate/saveerror.h"
#include "savestate/systemcalls.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void backUpOnce(const QString &path, int fd)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (copiedThisRun().contains(key))
        return;

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        cannotCopy(SystemCalls::reason(errno));
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    try {
        if (SystemCalls::preadAll(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0) != bytes.size())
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
    int out = -1;
    for (int tries = 0; out < 0 && tries < 100; ++tries, time = time.addMSecs(1)) {
        copy = backups.filePath(name + QLatin1Char('.') + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz")));
        out = SystemCalls::openRetrying(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                        0600);
        if (out < 0 && errno != EEXIST)
            cannotCopy(SystemCalls::reason(errno));
    }
    if (out < 0)
        cannotCopy(SystemCalls::reason(EEXIST));
    try {
        SystemCalls::writeAll(out, bytes);
        SystemCalls::check(::fsync(out));
        SystemCalls::check(::close(out));
    } catch (const SaveStateError &error) {
        ::close(out);
        ::unlink(QFile::encodeName(copy).constData());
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
