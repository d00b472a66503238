#pragma once

// Sees and answers the message boxes that the windows show, so that a box never blocks a test.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace TestSupport {

struct ShownBox
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

/// Runs action and answers every message box that it shows by clicking the box's OK button.
/// Returns the boxes in the order in which they were shown.
inline std::vector<ShownBox> answeringBoxes(const std::function<void()> &action)
{
    std::vector<ShownBox> shown;
    QTimer answer;
    answer.setInterval(0); // looks at every turn of the box's event loop
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        shown.push_back({box->icon(), box->windowTitle(), box->text(), box->standardButtons()});
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    });
    answer.start();
    action();
    answer.stop();
    return shown;
}

} // namespace TestSupport
