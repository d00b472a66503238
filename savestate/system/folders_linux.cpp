// Names and folders on Linux: a folder's entries, the file a path resolves to, the user's data
// folder.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_linux.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

using namespace Linux;

QString resolved(const QString &path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                           &std::free);
    if (!real)
        fail(errno);
    return QFile::decodeName(real.get());
}

std::vector<FolderEntry> entriesOf(const QString &path)
{
    std::vector<FolderEntry> entries;
    struct Closer
    {
        void operator()(DIR *folder) const { ::closedir(folder); }
    };
    const std::unique_ptr<DIR, Closer> folder(::opendir(QFile::encodeName(path).constData()));
    if (!folder)
        return entries;
    while (const dirent *entry = ::readdir(folder.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        File::Kind kind = File::Kind::Other;
        if (entry->d_type == DT_REG) {
            kind = File::Kind::Ordinary;
        } else if (entry->d_type == DT_DIR) {
            kind = File::Kind::Folder;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(folder.get()), name, &info, 0) == 0)
                kind = kindOf(info);
        }
        entries.push_back({QFile::decodeName(name), kind, name[0] == '.'});
    }
    return entries;
}

FileSnapshot snapshotOf(const QString &path)
{
    struct stat info {};
    check(::stat(QFile::encodeName(path).constData(), &info));
    return snapshotFrom(info);
}

namespace {

// A folder named in the environment or the user database, as Quindrel can name it: absolute, and
// the same bytes again through QFile's encoding. (A name that is not UTF-8 comes back as another,
// where Quindrel would make a folder tree of its own.) None where it is not.
std::optional<QString> nameable(const QByteArray &native)
{
    if (!native.startsWith('/'))
        return std::nullopt;
    QString path = QFile::decodeName(native);
    if (QFile::encodeName(path) != native)
        return std::nullopt;
    return path;
}

} // namespace

namespace {

// The user's data folder, or why there is none.
struct DataFolder
{
    QString path;
    NoDataFolder why = NoDataFolder::NoHome;
};

DataFolder dataFolder()
{
    // As the XDG base directories say: XDG_DATA_HOME when it is an absolute path, else
    // ~/.local/share; the home from the user database where HOME is unset or relative. A home
    // that Quindrel cannot name is none.
    if (const std::optional<QString> data = nameable(qgetenv("XDG_DATA_HOME")))
        return {*data};
    QByteArray home = qgetenv("HOME");
    NoDataFolder unnameable = NoDataFolder::HomeNotUtf8;
    if (!home.startsWith('/')) {
        const passwd *user = ::getpwuid(::geteuid());
        home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray();
        unnameable = NoDataFolder::UserHomeNotUtf8;
    }
    if (const std::optional<QString> path = nameable(home))
        return {*path + QStringLiteral("/.local/share")};
    return {QString(), home.startsWith('/') ? unnameable : NoDataFolder::NoHome};
}

} // namespace

QString userDataFolder()
{
    return dataFolder().path;
}

NoDataFolder whyNoUserDataFolder()
{
    return dataFolder().why;
}

void remove(const QString &path) noexcept
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace Quindrel::FileSystem
