// Names and folders on Windows: a folder's entries, the file a path resolves to, the user's data
// folder.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_windows.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>

#include <windows.h>

namespace Quindrel::FileSystem {

using namespace Windows;

QString resolved(const QString &path)
{
    // Only a link in the last place matters: the file that replaces it must take the place of
    // the file it names. Folders on the way, links or not, lead there either way.
    const Inspection file(path);
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Room for the longest path Windows has (32767 characters), so that one call gives it whole.
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file.handle(), name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= name.size())
        fail(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE, path);
    name.resize(length);
    return fromNative(name);
}

std::vector<FolderEntry> entriesOf(const QString &path)
{
    std::vector<FolderEntry> entries;
    for (QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.fileName(),
                           info.isDir()    ? File::Kind::Folder
                           : info.isFile() ? File::Kind::Ordinary
                                           : File::Kind::Other,
                           info.isHidden()});
    }
    return entries;
}

FileSnapshot snapshotOf(const QString &path)
{
    const Inspection file(path);
    return snapshotFrom(file.handle());
}

// The user's local application data folder (C:\Users\NAME\AppData\Local), which Qt asks
// Windows for; not the roaming one, which may follow the user to other machines.
QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

NoDataFolder whyNoUserDataFolder()
{
    return NoDataFolder::NoHome;
}

void remove(const QString &path) noexcept
{
    DeleteFileW(native(path).c_str());
}

} // namespace Quindrel::FileSystem
