#include "savestate/system/backups.h"

#include "savestate/system/filesystem.h"
#include "savestate/game/saveerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace Quindrel::Backups {

namespace {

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
// A copy's name: its number in the order the copies were made, ten digits, then the time it was
// made (for the player; clocks go back), then the file's extension. Copies named by their time
// alone, as earlier versions named them, come before every numbered one.
constexpr QStringView NumberedShape = u"0000000000-0000-00-00T00-00-00.000Z";
constexpr QStringView TimedShape = u"0000-00-00T00-00-00.000Z";
constexpr qsizetype NumberDigits = 10;
constexpr qint64 LargestNumber = 9'999'999'999;

// Whether entry is shape (a '0' for a digit, else that very character) followed by extension.
bool hasShape(QStringView entry, QStringView shape, QStringView extension)
{
    if (entry.size() != shape.size() + extension.size() || !entry.endsWith(extension))
        return false;
    for (qsizetype i = 0; i < shape.size(); ++i) {
        if (shape[i] == u'0' ? entry[i] < u'0' || entry[i] > u'9' : entry[i] != shape[i])
            return false;
    }
    return true;
}

// The number that the digits at from in text make; the caller checked that they are digits.
qint64 digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    qint64 number = 0;
    for (qsizetype i = from; i < from + count; ++i)
        number = number * 10 + (text[i].unicode() - u'0');
    return number;
}

// One copy in a folder, by its name: where it comes in the order the copies were made.
struct CopyName
{
    QString name;
    qint64 number = -1; // -1 for a copy named by its time alone
    qsizetype timeAt = 0;

    friend bool operator<(const CopyName &a, const CopyName &b)
    {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    }
};

// The copy that entry names, if it names one exactly (anything else in the folder is not
// Quindrel's and is never touched).
std::optional<CopyName> copyNamed(QString &&entry, QStringView extension)
{
    if (hasShape(entry, NumberedShape, extension)) {
        const qint64 number = digitsAt(entry, 0, NumberDigits);
        return CopyName{std::move(entry), number, NumberDigits + 1};
    }
    if (hasShape(entry, TimedShape, extension))
        return CopyName{std::move(entry), -1, 0};
    return std::nullopt;
}

// The copies in folder of the file of key, oldest first: the folder read once; a hidden file is
// none.
std::vector<CopyName> copyNames(const QString &folder, const QString &key)
{
    const QString extension = extensionOf(key);
    std::vector<CopyName> names;
    for (FileSystem::FolderEntry &entry : FileSystem::entriesOf(folder)) {
        if (entry.kind != FileSystem::File::Kind::Ordinary || entry.hidden)
            continue;
        if (std::optional<CopyName> copy = copyNamed(std::move(entry.name), extension))
            names.push_back(std::move(*copy));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The time in a copy's name, as TimeFormat writes it, read digit by digit; invalid where the
// digits make no date.
QDateTime timeIn(QStringView name, qsizetype at)
{
    const auto part = [&](qsizetype from, qsizetype count) { return static_cast<int>(digitsAt(name, at + from, count)); };
    return {QDate(part(0, 4), part(5, 2), part(8, 2)), QTime(part(11, 2), part(14, 2), part(17, 2), part(20, 3)), Qt::UTC};
}

// The files copied in this run, by their identity: each version as it was copied, its bytes and
// all, or as Quindrel's own write left it since. Any other version of the file is copied before it
// is replaced.
using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity identityOf(const FileSnapshot &snapshot)
{
    return {snapshot.device, snapshot.fileId};
}

QHash<Identity, Version> &copiedThisRun()
{
    static QHash<Identity, Version> copied;
    return copied;
}

bool sameVersion(const Version &a, const Version &b)
{
    return a.snapshot == b.snapshot && sameBytes(a.bytes, b.bytes);
}

// Makes the folder of the copies of path, readable by the player alone, and returns it.
QDir madeFolderOf(const QString &path)
{
    if (folder().isEmpty()) {
        switch (FileSystem::whyNoUserDataFolder()) {
        case FileSystem::NoDataFolder::NoHome:
            cannotCopy(QStringLiteral("You have no home folder that Quindrel can find (HOME is not set to one)."));
        case FileSystem::NoDataFolder::HomeNotUtf8:
            cannotCopy(QStringLiteral("Your home folder's name (HOME) is not valid UTF-8, so Quindrel cannot keep its "
                                      "backups there."));
        case FileSystem::NoDataFolder::UserHomeNotUtf8:
            cannotCopy(QStringLiteral("Your home folder's name in the user database is not valid UTF-8, so Quindrel "
                                      "cannot keep its backups there."));
        }
    }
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
    return dir;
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
    const std::vector<CopyName> names = copyNames(where, keyOf(path));
    copies.reserve(static_cast<qsizetype>(names.size()));
    for (const CopyName &name : names) {
        const QFileInfo info(where + QLatin1Char('/') + name.name);
        copies.append({info.filePath(), timeIn(name.name, name.timeAt), info.size()});
    }
    // Newest first (not through a reverse view: clang 14 cannot take libstdc++ 12's).
    std::reverse(copies.begin(), copies.end());
    return copies;
}

void backUpOnce(const QString &path, const FileSystem::File &file, const Version &seen, qint64 largest)
{
    // This very version of the file is in a copy already, or is Quindrel's own.
    const auto known = copiedThisRun().constFind(identityOf(seen.snapshot));
    if (known != copiedThisRun().cend() && sameVersion(*known, seen))
        return;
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

    const QString key = keyOf(path);
    QDir dir = madeFolderOf(path);
    const QString extension = extensionOf(key);
    std::vector<CopyName> copies = copyNames(dir.path(), key);
    qint64 number = 1;
    for (const CopyName &copy : copies)
        number = std::max(number, copy.number + 1);
    // Written whole under a temporary name first and synced, so that a copy under its own name is
    // always whole, also after a power cut.
    QString made;
    try {
        const QString time = QDateTime::currentDateTimeUtc().toString(QLatin1String(TimeFormat));
        const auto nameOf = [&](qint64 n) {
            return QStringLiteral("%1-%2%3").arg(n, NumberDigits, 10, QLatin1Char('0')).arg(time, extension);
        };
        FileSystem::Temporary copy(dir.filePath(nameOf(number)));
        copy.file().writeAt(0, bytes.constData(), bytes.size());
        copy.file().sync();
        copy.file().close();
        // Another Quindrel took the number meanwhile: the next one.
        for (int tries = 0; !copy.moveTo(dir.filePath(nameOf(number))); ++tries, ++number) {
            if (tries == 100 || number >= LargestNumber)
                throw SaveStateError(QStringLiteral("Its copies' numbers have run out."));
        }
        made = nameOf(number);
    } catch (const SaveStateError &error) {
        cannotCopy(error.message());
    }
    copiedThisRun().insert(identityOf(seen.snapshot), {seen.snapshot, bytes});

    // The oldest go, by the order they were made, whatever the clock said; never the copy just
    // made.
    copies = copyNames(dir.path(), key);
    auto left = static_cast<qsizetype>(copies.size());
    for (const CopyName &copy : copies) {
        if (left <= KeptPerFile)
            break;
        if (copy.name == made)
            continue;
        FileSystem::remove(dir.filePath(copy.name));
        --left;
    }
}

QByteArray backUpNow(const QString &path, const FileSystem::File &file, const FileSnapshot &seen, qint64 largest)
{
    copiedThisRun().remove(identityOf(seen));
    backUpOnce(path, file, {seen, {}}, largest);
    return copiedThisRun().value(identityOf(seen)).bytes;
}

void wrote(const Version &before, const Version &after)
{
    QHash<Identity, Version> &copied = copiedThisRun();
    const auto known = copied.find(identityOf(before.snapshot));
    if (known == copied.end() || !sameVersion(*known, before))
        return;
    // Written in place, as a stored state is: the same file, as Quindrel left it.
    if (identityOf(after.snapshot) == identityOf(before.snapshot)) {
        *known = after;
        return;
    }
    copied.erase(known);
    copied.insert(identityOf(after.snapshot), after);
}

void startNewRun()
{
    copiedThisRun().clear();
}

} // namespace Quindrel::Backups
