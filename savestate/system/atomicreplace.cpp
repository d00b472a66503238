#include "savestate/system/atomicreplace.h"

#include "savestate/game/saveerror.h"

#include <optional>

namespace Quindrel {

namespace {

[[noreturn]] void changedWhile(const char *doing)
{
    throw SaveStateError(QStringLiteral("Another program changed it while Quindrel %1 it; nothing was written.")
                             .arg(QLatin1String(doing)));
}

// The new bytes written into the file itself, for a file that a new one in its place would not
// be: the old bytes are kept meanwhile and written back should the write fail halfway.
FileSnapshot writeInto(const QString &target, const FileSnapshot &read, const QByteArray *readBytes,
                       const QByteArray &bytes)
{
    FileSystem::File file = FileSystem::File::open(target, FileSystem::File::Access::ReadWrite);
    if (file.snapshot() != read)
        changedWhile("read");
    QByteArray old(static_cast<qsizetype>(read.size), Qt::Uninitialized);
    if (file.readAt(0, old.data(), old.size()) != old.size() || (readBytes && old != *readBytes))
        changedWhile("read");
    try {
        file.writeAt(0, bytes.constData(), bytes.size());
        if (bytes.size() < old.size())
            file.truncate(bytes.size());
        file.sync();
    } catch (const SaveStateError &error) {
        try {
            file.writeAt(0, old.constData(), old.size());
            file.truncate(old.size());
            file.sync();
        } catch (const SaveStateError &) {
            throw SaveStateError(error.message()
                                 + QStringLiteral(" Quindrel could not put its old bytes back either: restore it from "
                                                  "Quindrel's backup copy."));
        }
        throw SaveStateError(error.message() + QStringLiteral(" Its old bytes are back in it."));
    }
    const FileSnapshot written = file.snapshot();
    file.close();
    return written;
}

// Whether the file at path holds what was read: read as its snapshot, with readBytes, if any.
bool stillAsRead(const QString &path, const FileSnapshot &read, const QByteArray *readBytes)
{
    if (FileSystem::snapshotOf(path) != read)
        return false;
    if (!readBytes)
        return true;
    const FileSystem::File file = FileSystem::File::open(path, FileSystem::File::Access::Read);
    QByteArray now(static_cast<qsizetype>(read.size), Qt::Uninitialized);
    return file.readAt(0, now.data(), now.size()) == now.size() && now == *readBytes;
}

} // namespace

FileSnapshot replaceFile(const QString &path, const FileSnapshot &read, const QByteArray *readBytes,
                         const QByteArray &bytes)
{
    // The file that a link names is replaced, never the link.
    const QString target = FileSystem::resolved(path);
    if (FileSystem::snapshotOf(target) != read)
        changedWhile("read");
    // Another name of the file would keep the old bytes.
    if (read.links > 1)
        return writeInto(target, read, readBytes, bytes);

    std::optional<FileSystem::Temporary> temporary;
    try {
        temporary.emplace(target);
    } catch (const SaveStateError &error) {
        throw SaveStateError(QStringLiteral("Quindrel writes a compressed save state anew beside the old one, "
                                            "and its folder refuses that: %1")
                                 .arg(error.message()));
    }
    if (!temporary->takeOver(target)) {
        // Its owner, group, ACL or attributes would be lost.
        temporary.reset();
        return writeInto(target, read, readBytes, bytes);
    }
    FileSystem::File &file = temporary->file();
    file.writeAt(0, bytes.constData(), bytes.size());
    file.sync();
    file.close();

    // The check again, as close to the replace as it can be, and by the bytes too.
    if (!stillAsRead(target, read, readBytes))
        changedWhile("saved");
    temporary->replace(target);
    return FileSystem::snapshotOf(target);
}

} // namespace Quindrel
