#include "savestate/system/backups.h"

#include "savestate/system/filesystem.h"
#include "savestate/game/saveerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace Quindrel::Backups {

namespace {

QSet<QString> &copiedThisRun()
{
    static QSet<QString> copied;
    return copied;
}

[[noreturn]] void cannotCopy(const QString &reason)
{
    const QString where = folder().isEmpty() ? QStringLiteral("your data folder") : QDir::toNativeSeparators(folder());
    throw SaveStateError(QStringLiteral("Quindrel keeps a copy of each save state before it first changes it, and "
                                        "could not make one in %1: %2 Nothing was written.")
                             .arg(where, reason));
}

// The file's full path, every link followed where it can be: one file, one set of copies.
QString keyOf(const QString &path)
{
    try {
        return FileSystem::resolved(path);
    } catch (const SaveStateError &) {
        return QFileInfo(path).absoluteFilePath();
    }
}

// The start of name in at most bytes bytes of UTF-8, cut between characters.
QString cutToBytes(const QString &name, qsizetype bytes)
{
    QString cut = name;
    while (cut.toUtf8().size() > bytes)
        cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut;
}

// A copy's extension: the file's own where it has a short one, so that the copy opens as the file.
QString extensionOf(const QString &key)
{
    const QString suffix = QFileInfo(key).suffix();
    return !suffix.isEmpty() && suffix.toUtf8().size() <= 16 ? QLatin1Char('.') + suffix : QString();
}

constexpr auto TimeFormat = "yyyy-MM-dd'T'HH-mm-ss.zzz'Z'";

// Whether entry names a copy: exactly a time as TimeFormat writes it, then the extension.
bool isCopyName(QStringView entry, QStringView extension)
{
    constexpr QStringView Shape = u"0000-00-00T00-00-00.000Z";
    if (entry.size() != Shape.size() + extension.size() || !entry.endsWith(extension))
        return false;
    for (qsizetype i = 0; i < Shape.size(); ++i) {
        if (Shape[i] == u'0' ? entry[i] < u'0' || entry[i] > u'9' : entry[i] != Shape[i])
            return false;
    }
    return true;
}

// The copies in folder of the file of key, oldest first: the folder read once; a hidden file is
// none.
QStringList copyNames(const QDir &folder, const QString &key)
{
    const QString extension = extensionOf(key);
    QStringList names;
    for (FileSystem::FolderEntry &entry : FileSystem::entriesOf(folder.path())) {
        if (entry.kind == FileSystem::File::Kind::Ordinary && !entry.hidden && isCopyName(entry.name, extension))
            names.append(std::move(entry.name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

QString folder()
{
    const QString data = FileSystem::userDataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/Quindrel/backups");
}

QString folderOf(const QString &path)
{
    if (folder().isEmpty())
        return {};
    const QString key = keyOf(path);
    // The file's name for the player, cut to leave room for the hash of its path, which keeps
    // files of one name in different folders apart: within NAME_MAX (255 bytes).
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder() + QLatin1Char('/') + cutToBytes(QFileInfo(key).fileName(), 200) + QLatin1Char('-')
           + QString::fromLatin1(hash);
}

QList<Copy> copiesOf(const QString &path)
{
    QList<Copy> copies;
    const QString where = folderOf(path);
    if (where.isEmpty())
        return copies;
    const QDir dir(where);
    const QStringList names = copyNames(dir, keyOf(path));
    const QStringList newestFirst(names.crbegin(), names.crend());
    for (const QString &name : newestFirst) {
        const QFileInfo info(dir.filePath(name));
        QDateTime time = QDateTime::fromString(name.left(24), QLatin1String(TimeFormat));
        time.setTimeSpec(Qt::UTC); // the same figures, read as UTC
        copies.append({info.filePath(), time, info.size()});
    }
    return copies;
}

void backUpOnce(const QString &path, const FileSystem::File &file, qint64 largest)
{
    // Known in the run by the path as given, which costs no look-up on every write.
    const QString given = QFileInfo(path).absoluteFilePath();
    if (copiedThisRun().contains(given))
        return;
    const QString key = keyOf(path);

    QByteArray bytes;
    try {
        const qint64 size = file.snapshot().size;
        if (size > largest)
            throw SaveStateError(QStringLiteral("The save state grew larger than any save state while Quindrel had it open."));
        bytes.resize(static_cast<qsizetype>(size));
        if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size())
            throw SaveStateError(QStringLiteral("The save state became shorter while Quindrel copied it."));
    } catch (const SaveStateError &error) {
        cannotCopy(error.message());
    }

    if (folder().isEmpty())
        cannotCopy(QStringLiteral("You have no home folder that Quindrel can find (HOME is not set to one)."));
    // The data folder may be made; below it, the folders are the player's alone.
    const QString where = folderOf(path);
    QDir dir(FileSystem::userDataFolder());
    if (!dir.mkpath(dir.path()))
        cannotCopy(QStringLiteral("The folder cannot be made."));
    for (const QString &level : {QStringLiteral("Quindrel"), QStringLiteral("backups"), QFileInfo(where).fileName()}) {
        if (!dir.exists(level) && !dir.mkdir(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            cannotCopy(QStringLiteral("The folder cannot be made."));
        if (!dir.cd(level))
            cannotCopy(QStringLiteral("The folder cannot be made."));
    }

    // Written whole under a temporary name first, so that a copy under its own name is always whole.
    const QString extension = extensionOf(key);
    QDateTime time = QDateTime::currentDateTimeUtc();
    try {
        FileSystem::Temporary copy(dir.filePath(time.toString(QLatin1String(TimeFormat)) + extension));
        copy.file().writeAt(0, bytes.constData(), bytes.size());
        copy.file().sync();
        copy.file().close();
        // Two copies in one millisecond: the later takes the next one.
        int tries = 0;
        while (!copy.moveTo(dir.filePath(time.toString(QLatin1String(TimeFormat)) + extension))) {
            if (++tries == 100)
                throw SaveStateError(QStringLiteral("File exists."));
            time = time.addMSecs(1);
        }
    } catch (const SaveStateError &error) {
        cannotCopy(error.message());
    }
    copiedThisRun().insert(given);

    QStringList copies = copyNames(dir, key);
    while (copies.size() > KeptPerFile)
        FileSystem::remove(dir.filePath(copies.takeFirst()));
}

void backUpNow(const QString &path, const FileSystem::File &file, qint64 largest)
{
    copiedThisRun().remove(QFileInfo(path).absoluteFilePath());
    backUpOnce(path, file, largest);
}

void startNewRun()
{
    copiedThisRun().clear();
}

} // namespace Quindrel::Backups
