// The seam through which every message box of the program is shown, and the tests' answerer on it:
// each box is seen as it opens, answered, recorded as it was shown; what a test did not expect
// is reported, and no box blocks.

#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "widgets/messagebox.h"

#include <QTest>
#include <QWidget>

#include <functional>

using namespace TestSupport;

using Action = std::function<void(QWidget *)>;
Q_DECLARE_METATYPE(Action)

namespace {

QMessageBox::StandardButton ask(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quindrel"), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    return MessageBox::exec(box);
}

} // namespace

class tst_MessageBoxes : public QObject
{
    Q_OBJECT

    QWidget m_window;

private slots:
    void initTestCase()
    {
        BoxAnswerer::instance();
        m_window.setObjectName(QStringLiteral("frmMain"));
    }

    void cleanup()
    {
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // Questions take the answers in order; a box with only OK takes none. A box's text is plain
    // even when its maker asked for markup.
    void questionsTakeTheAnswersInOrder()
    {
        std::vector<QMessageBox::StandardButton> replies;
        const auto boxes = answeringBoxes({QMessageBox::No, QMessageBox::Yes}, [&] {
            replies.push_back(ask(&m_window, QStringLiteral("Overwrite <b>ZELDA2.ST0</b>?")));
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Saved Stats"), QStringLiteral("<i>Saved</i>"),
                            QMessageBox::Ok, &m_window);
            box.setTextFormat(Qt::RichText);
            replies.push_back(MessageBox::exec(box));
            replies.push_back(ask(&m_window, QStringLiteral("Keep the copy?")));
        });
        QCOMPARE(replies, (std::vector{QMessageBox::No, QMessageBox::Ok, QMessageBox::Yes}));
        QCOMPARE(boxes.size(), 3U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, QStringLiteral("Overwrite <b>ZELDA2.ST0</b>?"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(boxes[0].format, Qt::PlainText);
        QVERIFY(boxes[0].hasParent);
        QCOMPARE(boxes[0].parent, QStringLiteral("frmMain"));
        QCOMPARE(boxes[0].answer, QMessageBox::No);
        QCOMPARE(boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(boxes[1].buttons, QMessageBox::Ok);
        QCOMPARE(boxes[1].format, Qt::PlainText);
        QCOMPARE(boxes[1].answer, QMessageBox::Ok);
        QCOMPARE(boxes[2].answer, QMessageBox::Yes);
        QCOMPARE(titlesAndTexts(boxes),
                 (QStringList{"Quindrel: Overwrite <b>ZELDA2.ST0</b>?", "Saved Stats: <i>Saved</i>",
                              "Quindrel: Keep the copy?"}));
    }

    // What a test did not ask for closes its box at once and is reported for cleanup() to fail on.
    void whatNobodyExpectedIsReported_data()
    {
        QTest::addColumn<std::vector<QMessageBox::StandardButton>>("answers");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<int>("recorded");
        QTest::newRow("question without an answer")
            << std::vector<QMessageBox::StandardButton>{}
            << Action([](QWidget *parent) { QCOMPARE(ask(parent, QStringLiteral("Replace it?")), QMessageBox::NoButton); })
            << QStringList{"no answer was given for the question Quindrel: Replace it?"} << 1;
        QTest::newRow("answer the box lacks")
            << std::vector<QMessageBox::StandardButton>{QMessageBox::Save}
            << Action([](QWidget *parent) { QCOMPARE(ask(parent, QStringLiteral("Replace it?")), QMessageBox::NoButton); })
            << QStringList{"the answer Save was given for a box without it: Quindrel: Replace it?"} << 1;
        QTest::newRow("answer without a question")
            << std::vector<QMessageBox::StandardButton>{QMessageBox::Yes}
            << Action([](QWidget *parent) { MessageBox::warn(parent, QStringLiteral("Cannot read the save state.")); })
            << QStringList{"the answer Yes was given for a question that never came"} << 1;
        QTest::newRow("box shown around MessageBox")
            << std::vector<QMessageBox::StandardButton>{} << Action([](QWidget *parent) {
                   QMessageBox box(QMessageBox::Warning, QStringLiteral("Quindrel"), QStringLiteral("Direct"),
                                   QMessageBox::Ok, parent);
                   box.exec();
               })
            << QStringList{"a box shown around MessageBox: Quindrel: Direct"} << 0;
    }

    void whatNobodyExpectedIsReported()
    {
        QFETCH(std::vector<QMessageBox::StandardButton>, answers);
        QFETCH(Action, action);
        QFETCH(QStringList, reported);
        QFETCH(int, recorded);
        const auto boxes = answeringBoxes(answers, [&] { action(&m_window); });
        QCOMPARE(int(boxes.size()), recorded);
        QCOMPARE(takeUnexpectedBoxes(), reported);
    }

    // A box outside answeringBoxes() is answered too, and reported with the next action.
    void boxOutsideAnActionIsReported()
    {
        MessageBox::show(&m_window, QMessageBox::Information, QStringLiteral("Help"), QStringLiteral("Simple."));
        const auto boxes = answeringBoxes([] {});
        QVERIFY(boxes.empty());
        QCOMPARE(takeUnexpectedBoxes(), QStringList{"Help: Simple."});
    }
};

QTEST_MAIN(tst_MessageBoxes)
#include "tst_messageboxes.moc"
