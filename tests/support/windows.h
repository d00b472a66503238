#pragma once

// Finding and working the program's windows and controls as a player would: by name, with the
// mouse and the keyboard.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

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

/// The control of window with this objectName; a missing one ends the test run.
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

/// Replaces the text of a box by typing.
inline void typeInto(const QWidget *editor, const char *box, const QString &text)
{
    auto *edit = control<QLineEdit>(editor, box);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace TestSupport
