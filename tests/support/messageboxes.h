#pragma once

// Sees and answers every message box that the windows show, as it opens, so that no box can block
// a test, not even one that a failing test did not expect. The answerer starts with the
// application (BoxAnswerer::instance() in initTestCase() says so too). answeringBoxes() collects
// the boxes of one action, each box with only OK answered OK and each question with the next of
// the answers given; takeUnexpectedBoxes() in cleanup() reports every other box, a question that
// no answer was given for, and an answer that no question took; what no cleanup() took fails the
// test program at its end.

#include "widgets/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMetaObject>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <deque>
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
    QString parent; ///< the objectName of the parent's window
    QMessageBox::StandardButton answer; ///< the button pressed; NoButton when closed as by Escape
};

inline QString buttonName(QMessageBox::StandardButton button)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    return QString::fromLatin1(meta.enumerator(meta.indexOfEnumerator("StandardButtons")).valueToKey(button));
}

class BoxAnswerer final : public QObject
{
public:
    /// The one answerer of the test program; it answers from its first call on.
    static BoxAnswerer &instance()
    {
        static BoxAnswerer answerer;
        return answerer;
    }

    /// Sets aside the boxes shown so far as unexpected, and takes answers for the questions to come.
    void expect(std::vector<QMessageBox::StandardButton> answers)
    {
        setAsideUnexpected();
        m_answers.assign(answers.begin(), answers.end());
    }

    /// The boxes shown and answered since expect(), in the order in which they were shown.
    std::vector<ShownBox> take()
    {
        for (const QMessageBox::StandardButton left : std::exchange(m_answers, {}))
            m_problems << QStringLiteral("the answer %1 was given for a question that never came").arg(buttonName(left));
        return std::exchange(m_shown, {});
    }

    /// The boxes shown outside expect() and take(), and what went wrong in answering.
    QStringList takeUnexpected()
    {
        setAsideUnexpected();
        return std::exchange(m_problems, {});
    }

    // What no cleanup() took fails the program at its end, also in a suite without a cleanup().
    ~BoxAnswerer() override
    {
        MessageBox::setAnswerer({});
        const QStringList left = takeUnexpected();
        if (!left.isEmpty()) {
            std::fprintf(stderr, "FAIL: message boxes that no test expected: %s\n", qPrintable(left.join("; ")));
            std::_Exit(1);
        }
    }

    Q_DISABLE_COPY_MOVE(BoxAnswerer)

protected:
    // A box that some code shows around MessageBox: reported, and closed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                // Queued behind the answer that MessageBox::exec() posted for its own boxes.
                QMetaObject::invokeMethod(
                    box,
                    [this, box] {
                        if (!box->isVisible())
                            return;
                        m_problems << QStringLiteral("a box shown around MessageBox: ") + box->windowTitle()
                                          + QStringLiteral(": ") + box->text();
                        box->reject();
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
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
        MessageBox::setAnswerer([this](QMessageBox &box) { return answer(box); });
        QApplication::instance()->installEventFilter(this);
    }

    QMessageBox::StandardButton answer(const QMessageBox &box)
    {
        const QWidget *parent = box.parentWidget();
        ShownBox shown{box.icon(),
                       box.windowTitle(),
                       box.text(),
                       box.standardButtons(),
                       box.textFormat(),
                       parent != nullptr,
                       parent ? parent->window()->objectName() : QString(),
                       QMessageBox::Ok};
        const QString what = shown.title + QStringLiteral(": ") + shown.text;
        if (shown.buttons != QMessageBox::Ok) {
            if (m_answers.empty()) {
                m_problems << QStringLiteral("no answer was given for the question ") + what;
                shown.answer = QMessageBox::NoButton;
            } else {
                shown.answer = m_answers.front();
                m_answers.pop_front();
                if (!(shown.buttons & shown.answer))
                    m_problems << QStringLiteral("the answer %1 was given for a box without it: ").arg(buttonName(shown.answer))
                                      + what;
            }
        }
        m_shown.push_back(shown);
        return shown.answer;
    }

    void setAsideUnexpected()
    {
        for (const ShownBox &box : std::exchange(m_shown, {}))
            m_problems << box.title + QStringLiteral(": ") + box.text;
    }

    std::deque<QMessageBox::StandardButton> m_answers;
    std::vector<ShownBox> m_shown;
    QStringList m_problems;
};

/// Runs action and returns the boxes that it showed: those with only OK answered OK, each question
/// with the next of answers. Assert on the result: an action that should show nothing shows an
/// empty list.
[[nodiscard]] inline std::vector<ShownBox> answeringBoxes(std::vector<QMessageBox::StandardButton> answers,
                                                          const std::function<void()> &action)
{
    BoxAnswerer::instance().expect(std::move(answers));
    action();
    return BoxAnswerer::instance().take();
}

[[nodiscard]] inline std::vector<ShownBox> answeringBoxes(const std::function<void()> &action)
{
    return answeringBoxes({}, action);
}

/// Each box as "title: text", for comparing the boxes of an action with one QCOMPARE.
inline QStringList titlesAndTexts(const std::vector<ShownBox> &boxes)
{
    QStringList texts;
    for (const ShownBox &box : boxes)
        texts << box.title + QStringLiteral(": ") + box.text;
    return texts;
}

/// The boxes shown outside answeringBoxes() since the last call, with what went wrong in answering
/// any box: empty in a passing test.
inline QStringList takeUnexpectedBoxes()
{
    return BoxAnswerer::instance().takeUnexpected();
}

} // namespace TestSupport

// The answerer starts with the application, so that no box blocks a suite that did not ask for it.
inline void startAnsweringBoxes()
{
    TestSupport::BoxAnswerer::instance();
}
Q_COREAPP_STARTUP_FUNCTION(startAnsweringBoxes)
