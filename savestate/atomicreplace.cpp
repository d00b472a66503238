#include "savestate/atomicreplace.h"

#include "savestate/saveerror.h"

namespace Quindrel {

namespace {

bool sameFile(const FileSnapshot &a, const FileSnapshot &b)
{
    return a.device == b.device && a.fileId == b.fileId && a.size == b.size && a.modified == b.modified;
}

} // namespace

void replaceFile(const QString &path, const FileSnapshot &read, const QByteArray &bytes)
{
    // The file that a link names is replaced, never the link.
    const QString target = FileSystem::resolved(path);
    if (!sameFile(read, FileSystem::snapshotOf(target)))
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel read it; nothing was written."));

    std::optional<FileSystem::Temporary> temporary;
    try {
        temporary.emplace(target);
    } catch (const SaveStateError &error) {
        throw SaveStateError(QStringLiteral("Quindrel writes a compressed save state anew beside the old one, "
                                            "and its folder refuses that: %1")
                                 .arg(error.message()));
    }
    (void)temporary->takeOver(target);
    FileSystem::File &file = temporary->file();
    file.writeAt(0, bytes.constData(), bytes.size());
    file.sync();
    file.close();

    if (!sameFile(read, FileSystem::snapshotOf(target)))
        throw SaveStateError(QStringLiteral("Another program changed it while Quindrel saved it; nothing was written."));
    temporary->replace(target);
}

} // namespace Quindrel
