#pragma once

// Finding and working the program's windows and controls as a player would: by name, with the
// mouse through the menu bar and on the controls, and with keys sent to the focused widget.
// A helper that cannot do its job says why and returns false, for the test to check:
// QVERIFY(chooseFromMenu(...)).

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <memory>

namespace TestSupport {

/// The shown window of the program with this objectName, or nothing.
inline QWidget *openWindow(const char *name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

/// The control of window with this objectName; a missing one ends the test program at once.
template<typename T = QWidget>
T *control(const QWidget *window, const char *name)
{
    auto *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

/// The windows of the program that exist, shown or not, leaving out the menus' popups.
inline int windowCount()
{
    int count = 0;
    for (const QWidget *widget : QApplication::topLevelWidgets())
        count += widget->inherits("QMenu") ? 0 : 1;
    return count;
}

/// Whether the menu bar's menu opens when clicked: a disabled menu does not.
[[nodiscard]] inline bool openMenu(QMainWindow *window, const char *menuName)
{
    auto *menu = window->findChild<QMenu *>(QLatin1String(menuName));
    if (!menu) {
        qWarning("no menu %s", menuName);
        return false;
    }
    if (!window->isVisible()) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
    }
    QMenuBar *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The menu shows within the click; a short wait keeps a suite of closed menus quick to fail.
    return QTest::qWaitFor([menu] { return menu->isVisible(); }, 200);
}

/// Opens a menu of the menu bar with the mouse and clicks its item, as a player does. False, with a
/// warning, when the menu does not open or the item is missing, hidden or disabled.
[[nodiscard]] inline bool chooseFromMenu(QMainWindow *window, const char *menuName, const char *actionName)
{
    if (!openMenu(window, menuName)) {
        qWarning("the menu %s does not open", menuName);
        return false;
    }
    auto *menu = window->findChild<QMenu *>(QLatin1String(menuName));
    QAction *item = nullptr;
    for (QAction *action : menu->actions())
        item = action->objectName() == QLatin1String(actionName) ? action : item;
    if (!item || !item->isVisible() || !item->isEnabled()) {
        qWarning("the menu %s has no enabled item %s", menuName, actionName);
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); }, 1000);
}

/// Clicks a check box on its indicator: the editors' boxes are wider than their windows.
inline void clickBox(const QWidget *editor, const char *name)
{
    auto *box = control<QCheckBox>(editor, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

inline void clickSave(const QWidget *editor)
{
    QTest::mouseClick(control<QPushButton>(editor, "cmdSave"), Qt::LeftButton);
}

/// Replaces the text of a box by typing, and says whether the box then holds text.
[[nodiscard]] inline bool typeInto(const QWidget *editor, const char *box, const QString &text)
{
    auto *edit = control<QLineEdit>(editor, box);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    if (edit->text() != text) {
        qWarning(R"(%s holds "%s" after typing "%s")", box, qPrintable(edit->text()), qPrintable(text));
        return false;
    }
    return true;
}

/// Makes the program's main window, shows it and waits until it is on the screen.
template<typename Window>
[[nodiscard]] bool showMainWindow(std::unique_ptr<Window> &window)
{
    window = std::make_unique<Window>();
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

/// Closes the main window and every window that goes with it, and says whether none is left.
template<typename Window>
[[nodiscard]] bool closeMainWindow(std::unique_ptr<Window> &window)
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return windowCount() == 0;
}

/// Closes the open dialog with Cancel, as a player does to forget the open save state: from File >
/// Load. False, with a warning, when the dialog does not open or does not close.
[[nodiscard]] inline bool cancelOpenDialog(QMainWindow *window)
{
    if (!chooseFromMenu(window, "mnuFile", "mnuFile_Load"))
        return false;
    QPointer<QWidget> dialog = openWindow("frmOpenDialog");
    if (!dialog) {
        qWarning("File > Load shows no dialog");
        return false;
    }
    QTest::mouseClick(control<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    return QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 1000);
}

} // namespace TestSupport
