#pragma once

// Sees and answers every message box that the windows show, so that no box can block a test, not
// even one that a failing test did not expect. Create the answerer in initTestCase(); answeringBoxes()
// collects the boxes of one action, and takeUnexpectedBoxes() in cleanup() reports any other.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace TestSupport {

struct ShownBox
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
    bool hasParent;
};

class BoxAnswerer final
{
public:
    /// The one answerer of the test program; it starts looking when first asked for.
    static BoxAnswerer &instance()
    {
        static BoxAnswerer answerer;
        return answerer;
    }

    /// The boxes shown and answered since the last call, in the order in which they were shown.
    std::vector<ShownBox> take() { return std::exchange(m_shown, {}); }

    /// Sets aside the boxes shown so far as unexpected: no action of the test asked for them.
    void setAsideUnexpected()
    {
        m_unexpected.insert(m_unexpected.end(), m_shown.begin(), m_shown.end());
        m_shown.clear();
    }

    std::vector<ShownBox> takeUnexpected()
    {
        setAsideUnexpected();
        return std::exchange(m_unexpected, {});
    }

private:
    BoxAnswerer()
    {
        // The offscreen platform says at every raise() or grab that it cannot; thousands of times.
        static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                standard(type, context, message);
        });
        m_timer.setInterval(0); // looks at every turn of a box's event loop
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }

    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        m_shown.push_back({box->icon(), box->windowTitle(), box->text(), box->standardButtons(), box->textFormat(),
                           box->parentWidget() != nullptr});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->reject();
    }

    QTimer m_timer;
    std::vector<ShownBox> m_shown;
    std::vector<ShownBox> m_unexpected;
};

/// Runs action and returns the boxes that it showed, each answered with its OK button.
inline std::vector<ShownBox> answeringBoxes(const std::function<void()> &action)
{
    BoxAnswerer::instance().setAsideUnexpected();
    action();
    return BoxAnswerer::instance().take();
}

/// The texts of boxes shown outside answeringBoxes() since the last call: empty in a passing test.
inline QStringList takeUnexpectedBoxes()
{
    QStringList texts;
    for (const ShownBox &box : BoxAnswerer::instance().takeUnexpected())
        texts << box.title + QStringLiteral(": ") + box.text;
    return texts;
}

} // namespace TestSupport
