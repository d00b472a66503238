#include "widgets/windowlook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QWidget>

namespace WindowLook {

QFont windowFont()
{
    // The windows are laid out in Arial. Where a system has none (wine, Proton), a face of its
    // metrics takes its place, or else another sans-serif one, never the serif face that a
    // missing family falls back to, whose wider letters clip the labels.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Tahoma"),
                                    QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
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

namespace {

constexpr const char *FixedWindowProperty = "quindrelFixedWindow";

// A plain QWidget window is announced as a "filler"; Quindrel's are windows and dialogs.
QAccessibleInterface *fixedWindowAccessible(const QString & /*className*/, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->isWindow() || !widget->property(FixedWindowProperty).toBool())
        return nullptr;
    const bool dialog = widget->windowFlags().testFlag(Qt::Dialog);
    return new QAccessibleWidget(widget, dialog ? QAccessible::Dialog : QAccessible::Window, widget->windowTitle());
}

} // namespace

void setUpFixedWindow(QWidget *window, QSize clientSize)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(fixedWindowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    window->setProperty(FixedWindowProperty, true);
    window->setFont(windowFont());
    window->setWindowIcon(windowIcon());
    window->setFixedSize(clientSize);
}

void markOutsideGameRange(QWidget *box, bool marked)
{
    // An unmarked box takes every colour and its font from its window again.
    if (!marked) {
        box->setPalette(QPalette());
        box->setFont(QFont());
        return;
    }
    QPalette palette = box->palette();
    if (qobject_cast<QLineEdit *>(box)) {
        // Black on amber: 15:1, whatever the desktop's palette.
        palette.setColor(QPalette::Base, OutsideGameRangeBackground);
        palette.setColor(QPalette::Text, Qt::black);
    } else {
        // Dark amber on the editors' fixed grey: 5.4:1 (a combo box draws its text as a button's).
        palette.setColor(QPalette::WindowText, QColor(122, 62, 0));
        palette.setColor(QPalette::ButtonText, QColor(122, 62, 0));
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
    }
    box->setPalette(palette);
}

} // namespace WindowLook
