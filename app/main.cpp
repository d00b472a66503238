#include "app/frmmain.h"
#include "cli/commandline.h"
#include "savestate/system/process.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    Quindrel::setUpProcess();
    // The verbs need no display: they run before any window or font is made.
    if (Quindrel::CommandLine::wanted(argc, argv))
        return Quindrel::CommandLine::run(argc, argv, QUINDREL_VERSION);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindrel"));
    QApplication::setApplicationVersion(QStringLiteral(QUINDREL_VERSION));

    // "quindrel FILE", as a file manager's Open With starts it, opens FILE as the dialog's OK does.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Edits Zelda 2's saves: the save states of NESticle, FCEUX, Mednafen, Nestopia, Mesen2 and "
                       "RetroArch (also in EmulatorJS), and the game's battery save."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A save state or battery save to open."),
                                 QStringLiteral("[file]"));
    parser.process(app);

    frmMain window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        window.openFile(parser.positionalArguments().constFirst());
    return QApplication::exec();
}
