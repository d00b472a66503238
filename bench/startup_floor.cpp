// The floor for start-up: the least Qt program that shows a fixed 256 x 224 window with the same
// title picture and a menu bar, ended by its first frame.

#include "bench/firstframe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    auto *picture = new QLabel(&window);
    picture->setPixmap(QPixmap(QStringLiteral(":/images/title.gif")));
    window.setCentralWidget(picture);
    window.setFixedSize(256, 224 + window.menuBar()->sizeHint().height());
    FirstFrame probe(&window);
    window.show();
    return QApplication::exec();
}
