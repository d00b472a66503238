#include "app/savefolders.h"

#include "app/drives.h"
#include "savestate/formats/formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

// The emulators' folders of this system, from the format table.
const QList<Quindrel::EmulatorFolders> &foldersOfThisSystem(const Quindrel::FormatDescription &format)
{
#ifdef Q_OS_WIN
    return format.windowsFolders;
#else
    return format.linuxFolders;
#endif
}

// An XDG folder from its variable, else its default below the home folder; a relative one is
// ignored, as the XDG base directories say.
QString xdgFolder(const char *variable, const char *fallback)
{
    const QString folder = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(folder) ? folder : QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

// The folder below which the emulator keeps its own; empty where there is none.
QString baseFolder(Quindrel::FolderBase base)
{
    switch (base) {
    case Quindrel::FolderBase::Home:
        return QDir::homePath();
    case Quindrel::FolderBase::XdgConfigHome:
        return xdgFolder("XDG_CONFIG_HOME", ".config");
    case Quindrel::FolderBase::XdgDataHome:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case Quindrel::FolderBase::AppData:
        return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    case Quindrel::FolderBase::Documents:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case Quindrel::FolderBase::SystemDrive: {
        const QString drive = qEnvironmentVariable("SystemDrive");
        return drive.isEmpty() ? QString() : drive + QLatin1Char('/');
    }
    case Quindrel::FolderBase::None:
        break;
    }
    return {};
}

QString emulatorFolder(const Quindrel::EmulatorFolders &emulator)
{
    if (emulator.variable && qEnvironmentVariableIsSet(emulator.variable))
        return QDir::fromNativeSeparators(qEnvironmentVariable(emulator.variable));
    const QString base = baseFolder(emulator.base);
    if (base.isEmpty())
        return {};
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(emulator.below));
}

// Each emulator's folders of states and battery saves that exist, in the order of the format
// table; two formats of one emulator share its folders: each is listed once.
QList<SaveFolder> emulatorFolders()
{
    QList<SaveFolder> folders;
    QSet<QString> listed;
    for (const Quindrel::SaveFormat *format : Quindrel::formats()) {
        for (const Quindrel::EmulatorFolders &emulator : foldersOfThisSystem(format->description())) {
            const QString folder = emulatorFolder(emulator);
            if (folder.isEmpty())
                continue;
            for (const auto &[kind, below] : {std::pair{"states", emulator.states}, std::pair{"battery saves", emulator.saves}}) {
                if (!below)
                    continue;
                const QString path = folder + QLatin1Char('/') + QLatin1String(below);
                if (listed.contains(path) || !QFileInfo(path).isDir())
                    continue;
                listed.insert(path);
                folders.append({QStringLiteral("%1 %2 (%3)")
                                    .arg(QLatin1String(emulator.emulator), QLatin1String(kind), QDir::toNativeSeparators(path)),
                                path});
            }
        }
    }
    return folders;
}

} // namespace

QList<SaveFolder> saveFolders()
{
    QList<SaveFolder> folders = drives();
    folders.append({QStringLiteral("Home (%1)").arg(QDir::toNativeSeparators(QDir::homePath())), QDir::homePath()});
    folders.append(emulatorFolders());
    return folders;
}

QString startFolder()
{
    const QFileInfo current(QDir::currentPath());
    // QFileInfo compares canonical paths, without regard to case where the system has none.
    if (current.isDir() && current != QFileInfo(QCoreApplication::applicationDirPath()))
        return current.absoluteFilePath();
    const QList<SaveFolder> emulators = emulatorFolders();
    return emulators.isEmpty() ? QDir::homePath() : emulators.first().path;
}
