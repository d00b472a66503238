// Quindrel as main() starts it, ended by its first frame.

#include "app/frmmain.h"
#include "bench/firstframe.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindrel"));

    frmMain window;
    FirstFrame probe(&window);
    window.show();
    return QApplication::exec();
}
