#include "app/guimain.h"

#include "app/frmmain.h"

#include <QApplication>
#include <QCommandLineParser>

int quindrelRunGui(int argc, char **argv, const char *version)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindrel"));
    QApplication::setApplicationVersion(QLatin1String(version));

    // "quindrel FILE", as a file manager's Open With starts it, opens FILE as the dialog's OK does.
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A save state or battery save to open."),
                                 QStringLiteral("[file]"));
    parser.process(app);

    frmMain window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        window.openFile(parser.positionalArguments().constFirst());
    return QApplication::exec();
}
