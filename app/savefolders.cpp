#include "app/savefolders.h"

#include "app/drives.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace {

// Where each emulator keeps its files: its folder (from an environment variable, else below the
// home folder), then its states' and battery saves' folders in it. As the Debian packages of
// FCEUX 2.6, Mednafen 1.29, Nestopia 1.52 and RetroArch 1.14 make them.
struct EmulatorFolders
{
    const char *emulator;
    const char *variable;   // the emulator's own folder, when set
    const char *xdgVariable; // or a folder below this XDG folder...
    const char *xdgDefault;  // ...whose default is this, below the home folder
    const char *below;       // the emulator's folder below that
    const char *states;
    const char *saves;
};

constexpr std::array<EmulatorFolders, 4> Emulators{{
    {"FCEUX", "FCEUX_HOME", nullptr, nullptr, ".fceux", "fcs", "sav"},
    {"Mednafen", "MEDNAFEN_HOME", nullptr, nullptr, ".mednafen", "mcs", "sav"},
    {"Nestopia", nullptr, "XDG_DATA_HOME", ".local/share", "nestopia", "state", "save"},
    {"RetroArch", nullptr, "XDG_CONFIG_HOME", ".config", "retroarch", "states", "saves"},
}};

QString emulatorFolder(const EmulatorFolders &emulator)
{
    if (emulator.variable && qEnvironmentVariableIsSet(emulator.variable))
        return qEnvironmentVariable(emulator.variable);
    QString base = QDir::homePath();
    if (emulator.xdgVariable) {
        const QString xdg = qEnvironmentVariable(emulator.xdgVariable);
        base = xdg.isEmpty() ? QDir::homePath() + QLatin1Char('/') + QLatin1String(emulator.xdgDefault) : xdg;
    }
    return base + QLatin1Char('/') + QLatin1String(emulator.below);
}

} // namespace

QList<SaveFolder> saveFolders()
{
    QList<SaveFolder> folders = drives();
    folders.append({QStringLiteral("Home (%1)").arg(QDir::homePath()), QDir::homePath()});
    for (const EmulatorFolders &emulator : Emulators) {
        const QString folder = emulatorFolder(emulator);
        for (const auto &[kind, below] : {std::pair{"states", emulator.states}, std::pair{"battery saves", emulator.saves}}) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(below);
            if (QFileInfo(path).isDir())
                folders.append({QStringLiteral("%1 %2 (%3)").arg(QLatin1String(emulator.emulator), QLatin1String(kind), path), path});
        }
    }
    return folders;
}
