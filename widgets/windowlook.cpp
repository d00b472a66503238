#include "widgets/windowlook.h"

#include <QIcon>
#include <QWidget>

namespace WindowLook {

QFont windowFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    return font;
}

QIcon windowIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/quindrel-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/quindrel-32.png"), QSize(32, 32));
    return icon;
}

void setUpFixedWindow(QWidget *window, QSize clientSize)
{
    window->setFont(windowFont());
    window->setWindowIcon(windowIcon());
    window->setFixedSize(clientSize);
}

} // namespace WindowLook
