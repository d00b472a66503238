#include "app/savefolders.h"

#include <QDir>
#include <QFile>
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

// The mount table escapes blanks and the like as octal: "\040" is a blank.
QString unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return QFile::decodeName(out);
}

} // namespace

QStringList mountPoints(const QString &mountTable)
{
    QStringList points;
    QFile table(mountTable);
    if (!table.open(QIODevice::ReadOnly))
        return points;
    // A mount table is read as it stands; it is never a file the program waits on.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2 && fields.at(0).startsWith("/dev/")) {
            const QString point = unescaped(fields.at(1));
            if (!points.contains(point))
                points << point;
        }
    }
    return points;
}

QList<SaveFolder> saveFolders()
{
    QList<SaveFolder> folders{{QDir::rootPath(), QDir::rootPath()}};
    QStringList others = mountPoints();
    others.sort(Qt::CaseInsensitive);
    for (const QString &point : others) {
        if (point != QDir::rootPath())
            folders.append({point, point});
    }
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
