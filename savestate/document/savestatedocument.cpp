#include "savestate/document/savestatedocument.h"

#include <QDir>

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
    QByteArray bytes;
    {
        SaveStateFile copy(copyPath, 0, SaveStateFile::Access::Read, SaveStateFile::Locate::Nothing);
        bytes = copy.bytes().readAll();
    }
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
    if (m_known.lastSeen && (*m_known.lastSeen != file.seen() || m_known.lastContents != file.contents()))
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
