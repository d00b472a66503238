// Editors > Check on real files: its findings, their tool tips, Mend through the editors' Save, the
// reasons of the findings that have no mend, and the note of the main window.

#include "app/frmmain.h"
#include "tests/support/messageboxes.h"
#include "tests/support/playstate.h"
#include "tests/support/windows.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace TestSupport;

// Qt Test calls init and cleanup around each test slot, so a test starts with a renewed folder and
// a newly shown main window. A test writes ZELDA2.ST0 itself, has the main window use it and then
// opens the Check window, in that order.
class tst_CheckWindow : public QObject
{
    Q_OBJECT

private:
    FreshFolder m_dir;
    QString m_path;
    std::unique_ptr<frmMain> m_main;

    // Gives null when the menu entry cannot be chosen, so callers verify the pointer before they
    // read rows from it.
    QWidget *openCheck()
    {
        if (!chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuEditor_Check"))
            return nullptr;
        return openWindow("frmCheck");
    }

    // Reads one data role of the list from top to bottom: the default gives the findings as shown,
    // Qt::ToolTipRole their tool tips in the same order.
    static QStringList rows(const QWidget *check, int role = Qt::DisplayRole)
    {
        QStringList texts;
        const auto *list = control<QListWidget>(check, "lstFindings");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->data(role).toString();
        return texts;
    }

    // The button works on the current row, so the row is set first. The handler runs before click
    // returns, so a message box it opens has to be answered from within answeringBoxes.
    static void mend(const QWidget *check, int row)
    {
        control<QListWidget>(check, "lstFindings")->setCurrentRow(row);
        control<QPushButton>(check, "cmdMend")->click();
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    void init()
    {
        QVERIFY(m_dir.renew());
        m_path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(showMainWindow(m_main));
    }

    void cleanup()
    {
        // Closed first, so that a box raised while closing is still among those collected below.
        QVERIFY(closeMainWindow(m_main));
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // Two findings: one mended in the file, byte for byte, the other says why it has none.
    void mendsWhatIsSure()
    {
        // The attack level goes one above its range, and the glove is taken away while palace 2
        // keeps its crystal: one finding with a sure mend and one without.
        const QByteArray broken = changed(consistentState(), {{0x2777, 9}, {0x2786, 0}});
        QVERIFY(writeFile(m_path, broken));
        QVERIFY(m_main->useSaveState(m_path, 0, m_main.get()));
        const auto *note = control<QLabel>(m_main.get(), "lblNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("2 findings: see Editors > Check."));

        QWidget *check = openCheck();
        QVERIFY(check);
        QCOMPARE(check->windowTitle(), QStringLiteral("Check"));
        QCOMPARE(rows(check),
                 QStringList({"level-range: attack_level (Weapon Power) is 9, outside the game's 1 to 8: the game never "
                              "sets such a level, and draws a level as one tile, so that 10 and above show as letters.",
                              "palace-item: palace 2 holds its crystal, but glove (Glove) is 0: the game turns a palace "
                              "to stone only while its item is held too, so this one stays standing."}));
        QCOMPARE(rows(check, Qt::ToolTipRole),
                 QStringList({"attack_level = 9\nMend sets attack_level to 8.",
                              "palace_2 = 2\nNo mend: either the crystal or glove may be the wrong one."}));

        // The finding without a mend is tried first, while both rows are present; the file must
        // still equal the broken bytes afterwards.
        auto boxes = answeringBoxes([&] { mend(check, 1); });
        QCOMPARE(titlesAndTexts(boxes),
                 QStringList({"Quindrel: No mend: either the crystal or glove may be the wrong one."}));
        QCOMPARE(readFile(m_path), broken);

        QVERIFY(answeringBoxes([&] { mend(check, 0); }).empty());
        // The level is clamped from 9 to 8 and the glove stays 0, so the other finding remains and
        // moves up to row 0.
        QCOMPARE(readFile(m_path), changed(consistentState(), {{0x2777, 8}, {0x2786, 0}}));
        QCOMPARE(rows(check).size(), 1);
        QVERIFY(rows(check).constFirst().startsWith(QLatin1String("palace-item: ")));
    }

    // A consistent state has nothing to mend.
    void nothingFound()
    {
        QVERIFY(writeFile(m_path, consistentState()));
        QVERIFY(m_main->useSaveState(m_path, 0, m_main.get()));
        QVERIFY(!control<QLabel>(m_main.get(), "lblNote")->isVisible());
        QWidget *check = openCheck();
        QVERIFY(check);
        // The list is not empty here: it holds this one placeholder row, so a disabled Mend button
        // has to be checked separately.
        QCOMPARE(rows(check), QStringList({"(No findings: every value is one the game itself makes.)"}));
        QVERIFY(!control<QPushButton>(check, "cmdMend")->isEnabled());
    }

    // Mend is a Save: after another program saved the file, it writes nothing unless the window
    // reads the file again.
    void mendAfterAnotherProgramSaved()
    {
        QVERIFY(writeFile(m_path, changed(consistentState(), {{0x2793, 12}})));
        QVERIFY(m_main->useSaveState(m_path, 0, m_main.get()));
        QWidget *check = openCheck();
        QVERIFY(check);
        // Both the keys (11, not 12) and the lives differ from what the window read, so the last
        // comparison tells whether any old value was written over them.
        const QByteArray other = changed(consistentState(), {{0x2793, 11}, {0x2700, 4}});
        QTest::qWait(20); // another time of change
        QVERIFY(writeFile(m_path, other));
        const auto boxes = answeringBoxes({QMessageBox::No}, [&] { mend(check, 0); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("Another program saved %1 after this window read it, so these values may undo its "
                                "changes. Nothing was written.\n\nRead the file again? This window then shows what "
                                "the file holds now.")
                     .arg(QDir::toNativeSeparators(m_path)));
        QCOMPARE(readFile(m_path), other);
    }
};

QTEST_MAIN(tst_CheckWindow)
#include "tst_checkwindow.moc"
