// A save's temporary file on Windows: made beside the save state, given the old file's attributes,
// and put in its place by ReplaceFileW, which keeps the old one's ACL.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_windows.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <optional>
#include <string_view>
#include <utility>

#include <windows.h>

namespace Quindrel::FileSystem {

using namespace Windows;

Temporary::Temporary(const QString &target)
    : m_file(-1, File::Kind::Ordinary)
{
    // Named after the target, its name cut where the whole would pass the 255 characters that a
    // name may have, never between the halves of a surrogate pair.
    const QFileInfo info(target);
    QString name = info.fileName();
    qsizetype room = 255 - 1 - qsizetype(sizeof ".quindrel-XXXXXX" - 1);
    if (name.size() > room) {
        if (name.at(room).isLowSurrogate())
            --room;
        name.truncate(room);
    }
    const QString stem = info.absolutePath() + QStringLiteral("/.") + name + QStringLiteral(".quindrel-");
    constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        QString path = stem;
        for (int i = 0; i < 6; ++i)
            path += QLatin1Char(Letters[QRandomGenerator::global()->bounded(static_cast<quint32>(Letters.size()))]);
        std::optional<File> file = File::createNew(path);
        if (file) {
            m_file = std::move(*file);
            m_path = path;
            return;
        }
    }
    fail(ERROR_FILE_EXISTS);
}

Temporary::~Temporary()
{
    if (m_replaced)
        return;
    {
        const File closed = std::move(m_file);
    }
    remove(m_path);
}

// The old file's attributes (hidden, archive...) for the new one; ReplaceFileW also keeps its
// ACL as it puts the new file in its place.
bool Temporary::takeOver(const QString &target) const
{
    const DWORD attributes = GetFileAttributesW(native(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    FILE_BASIC_INFO basic{}; // times of 0 stay as they are
    basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                         | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handleOf(m_file.m_handle), FileBasicInfo, &basic, sizeof basic);
}

bool Temporary::moveTo(const QString &path)
{
    // Without MOVEFILE_REPLACE_EXISTING: a file already there is never replaced.
    if (!MoveFileExW(native(m_path).c_str(), native(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return false;
        fail(error, path);
    }
    m_replaced = true;
    return true;
}

void Temporary::replace(const QString &target)
{
    const std::wstring to = native(target);
    const std::wstring from = native(m_path);
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                     nullptr, nullptr)) {
        m_replaced = true;
        return;
    }
    // Where the old file is in use or refused, a move would be refused too. Elsewhere (file
    // systems and network drives that cannot replace), a move over it.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED)
        fail(error, target);
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(GetLastError(), target);
    m_replaced = true;
}

} // namespace Quindrel::FileSystem
