#include "savestate/document/savestatedocument.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace Quindrel {

SaveStateDocument::SaveStateDocument(QString path, int slot)
    : m_path(std::move(path))
    , m_slot(slot)
{
}

void SaveStateDocument::setPath(const QString &path)
{
    if (path == m_path)
        return;
    if (!m_path.isEmpty())
        m_others.insert(m_path, m_known);
    m_known = m_others.take(path);
    m_path = path;
}

SaveStateDocument::Reading SaveStateDocument::open(const QString &path, int slot,
                                                   const std::function<void(SaveStateFile &)> &read)
{
    SaveStateFile file(path, slot, SaveStateFile::Access::Read);
    if (read)
        read(file);
    return adopt(file);
}

SaveStateDocument::Reading SaveStateDocument::adopt(const SaveStateFile &file)
{
    setPath(file.path());
    m_slot = file.slot();
    saw(file);
    return reading();
}

void SaveStateDocument::close()
{
    setPath(QString());
    m_slot = 0;
    m_layout.reset();
}

SaveStateDocument::Reading SaveStateDocument::read(const std::function<void(SaveStateFile &)> &read)
{
    SaveStateFile file(m_path, m_slot, SaveStateFile::Access::Read, SaveStateFile::Locate::Yes, knownLayout());
    saw(file);
    read(file);
    return reading();
}

SaveStateDocument::Reading SaveStateDocument::write(std::span<const FieldChange> changes, const Reading *readBefore)
{
    SaveStateFile file(m_path, m_slot, SaveStateFile::Access::Write, SaveStateFile::Locate::Yes, knownLayout());
    saw(file);
    if (readBefore && isOpenFile(*readBefore) && readBefore->generation != m_known.generation)
        throw StaleReadingError(
            QStringLiteral("Another program saved %1 after this window read it, so these values may undo its "
                           "changes. Nothing was written.")
                .arg(QDir::toNativeSeparators(m_path)));
    for (const FieldChange &change : changes) {
        if (change.mask == 0xFF || change.field.width != 1)
            file.stage(change.field, change.value);
        else
            file.stageBits(change.field, change.mask, static_cast<std::uint8_t>(change.value));
    }
    try {
        file.commit();
    } catch (const SaveStateError &) {
        // A write that failed and was put back is Quindrel's own change all the same.
        wrote(file);
        throw;
    }
    wrote(file);
    return reading();
}

void SaveStateDocument::restore(const QString &copyPath)
{
    const QString name = QFileInfo(m_path).fileName();
    const auto refuse = [&](const QString &why) {
        throw SaveStateError(QStringLiteral("Cannot put back the copy %1:\n%2 %3 was not changed.")
                                 .arg(QDir::toNativeSeparators(copyPath), why, name));
    };
    // A copy as Quindrel makes them: an ordinary file, never the file that a link names.
    if (QFileInfo(copyPath).isSymLink())
        refuse(QStringLiteral("It is a link to another file, not a copy that Quindrel made."));
    // A save state that Quindrel can open, of the file's own format, read before anything changes.
    QByteArray bytes;
    const SaveFormat *format = nullptr;
    try {
        SaveStateFile copy(copyPath, 0, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
        if (!copy.format().hasSlots())
            copy.locate(0);
        format = &copy.format();
        bytes = copy.bytes().readAll();
    } catch (const SaveStateError &error) {
        const QString message = error.message();
        refuse(message.mid(message.indexOf(QLatin1Char('\n')) + 1)); // the reason, after the file's name
    }
    const SaveFormat *current = nullptr;
    try {
        current = &SaveStateFile(m_path, m_slot, SaveStateFile::Access::Read, SaveStateFile::Locate::No).format();
    } catch (const SaveStateError &) {
        // damaged, or no save state now: any save state of the copies may take its place
    }
    if (current && current != format)
        refuse(QStringLiteral("Its format is that of %1, and the format of %2 is that of %3.")
                   .arg(format->name(), name, current->name()));

    SaveStateFile file(m_path, m_slot, SaveStateFile::Access::Write, SaveStateFile::Locate::Nothing);
    file.replaceWith(bytes);
    m_known.lastSeen = file.seen();
    m_known.lastContents = file.contents();
    ++m_known.generation;
    m_layout.reset();
}

const KnownLayout *SaveStateDocument::knownLayout() const
{
    return m_layout ? &*m_layout : nullptr;
}

void SaveStateDocument::saw(const SaveStateFile &file)
{
    if (m_known.lastSeen && (*m_known.lastSeen != file.seen() || !sameBytes(m_known.lastContents, file.contents())))
        ++m_known.generation;
    m_known.lastSeen = file.seen();
    m_known.lastContents = file.contents();
    m_layout = file.layout();
}

void SaveStateDocument::wrote(const SaveStateFile &file)
{
    // Quindrel's own change: the same generation, the file as Quindrel left it.
    m_known.lastSeen = file.seen();
    m_known.lastContents = file.contents();
    m_layout = file.layout();
}

} // namespace Quindrel
