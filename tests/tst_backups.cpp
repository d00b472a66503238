// File > Backups: the copies Quindrel made of the open save state, and Restore, which puts one
// back, driven through the main window's menu on real files.

#include "app/frmmain.h"
#include "savestate/system/backups.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QDateTime>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

using namespace TestSupport;

namespace {

constexpr qint64 KeysOffset = 0x2793;

} // namespace

class tst_Backups : public QObject
{
    Q_OBJECT

private:
    FreshFolder m_dir;
    std::unique_ptr<frmMain> m_main;

    // Changes the Keys of the open save state with the Misc. editor's Save.
    [[nodiscard]] bool saveKeys(int keys)
    {
        if (!chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuEditor_Misc"))
            return false;
        QWidget *misc = openWindow("frmMiscEdit");
        if (!misc || !typeInto(misc, "txtKeys", QString::number(keys)))
            return false;
        const bool silent = answeringBoxes([&] { clickSave(misc); }).empty();
        misc->close();
        return silent;
    }

    QWidget *openBackups()
    {
        if (!chooseFromMenu(m_main.get(), "mnuFile", "mnuFile_Backups"))
            return nullptr;
        return openWindow("frmBackups");
    }

    // Clicks Restore, answering its question with answer; returns the boxes shown.
    static std::vector<ShownBox> clickRestore(QWidget *backups, QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        return answeringBoxes({answer},
                              [&] { QTest::mouseClick(control<QPushButton>(backups, "cmdRestore"), Qt::LeftButton); });
    }

    // What each copy of the file at path holds, the newest first.
    static QList<QByteArray> copiesHeld(const QString &path)
    {
        QList<QByteArray> held;
        for (const Quindrel::Backups::Copy &copy : Quindrel::Backups::copiesOf(path))
            held << readFile(copy.path);
        return held;
    }

    static QStringList rows(const QWidget *backups)
    {
        QStringList texts;
        const auto *list = control<QListWidget>(backups, "lstBackups");
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        BoxAnswerer::instance();
        QLocale::setDefault(QLocale::c()); // sizes without group separators
    }

    void init()
    {
        QVERIFY(m_dir.renew());
        Quindrel::Backups::startNewRun();
        QVERIFY(showMainWindow(m_main));
    }

    void cleanup()
    {
        // The copies of this case's files go, so that the next case's files of those paths start
        // with none; only these: another suite may keep copies in the same folder (Windows' local
        // application data).
        QDirIterator files(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            QVERIFY(QDir(Quindrel::Backups::folderOf(files.next())).removeRecursively());
        QVERIFY(closeMainWindow(m_main));
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // A Save, then a Restore, gives back the exact bytes; the file as it was before the Restore is
    // a copy too, and restoring it gives back the saved bytes; the open editor reads each.
    void saveThenRestoreGivesBackTheBytes()
    {
        const QString path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
        const QByteArray original = withBytes(patternedSaveState(), {{KeysOffset, 3}});
        QVERIFY(writeFile(path, original));
        QVERIFY(m_main->useSaveState(path, 0, m_main.get()));
        QVERIFY(saveKeys(5));
        const QByteArray saved = withBytes(original, {{KeysOffset, 5}});
        QCOMPARE(readFile(path), saved);

        QVERIFY(chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuEditor_Misc"));
        QWidget *misc = openWindow("frmMiscEdit");
        QVERIFY(misc);
        QWidget *backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(backups->windowTitle(), QStringLiteral("Backups"));
        QStringList shown = rows(backups);
        QCOMPARE(shown.size(), 1);
        static const QRegularExpression row(QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)   10135 bytes$)"));
        const QRegularExpressionMatch match = row.match(shown[0]);
        QVERIFY2(match.hasMatch(), qPrintable(shown[0]));
        // In the player's time zone, made a moment ago.
        const QDateTime made = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(qAbs(made.secsTo(QDateTime::currentDateTime())) < 60);

        auto boxes = answeringBoxes({QMessageBox::Yes},
                                    [&] { QTest::mouseClick(control<QPushButton>(backups, "cmdRestore"), Qt::LeftButton); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].text, QStringLiteral("Put the copy of ZELDA2.ST0 made on %1 back in its place? Quindrel first "
                                               "keeps the file as it is now as a copy too.")
                                    .arg(match.captured(1)));
        QCOMPARE(readFile(path), original);
        QCOMPARE(control<QLineEdit>(misc, "txtKeys")->text(), QStringLiteral("3"));

        // The saved file became a copy: the newest, which gives back the saved bytes.
        shown = rows(backups);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(control<QListWidget>(backups, "lstBackups")->currentRow(), 0);
        boxes = answeringBoxes({QMessageBox::Yes},
                               [&] { QTest::mouseClick(control<QPushButton>(backups, "cmdRestore"), Qt::LeftButton); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(readFile(path), saved);
        QCOMPARE(control<QLineEdit>(misc, "txtKeys")->text(), QStringLiteral("5"));
    }

    // Answered No, nothing changes; a copy of another file of the same name never shows.
    void onlyThisFilesCopiesAndNoChangesNothing()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("fceux")));
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("nestopia")));
        const QString first = m_dir.filePath(QStringLiteral("fceux/ZELDA2.ST0"));
        const QString second = m_dir.filePath(QStringLiteral("nestopia/ZELDA2.ST0"));
        QVERIFY(writeFile(first, patternedSaveState()));
        QVERIFY(writeFile(second, patternedSaveState()));
        QVERIFY(m_main->useSaveState(first, 0, m_main.get()));
        QVERIFY(saveKeys(1));
        QVERIFY(m_main->useSaveState(second, 0, m_main.get()));
        QWidget *backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(rows(backups), QStringList({"(No copies yet: Quindrel makes one before it first changes the file.)"}));
        QVERIFY(!control<QPushButton>(backups, "cmdRestore")->isEnabled());
        backups->close();

        QVERIFY(m_main->useSaveState(first, 0, m_main.get()));
        backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(rows(backups).size(), 1);
        const QByteArray before = readFile(first);
        const auto boxes = answeringBoxes({QMessageBox::No},
                                          [&] { QTest::mouseClick(control<QPushButton>(backups, "cmdRestore"), Qt::LeftButton); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(readFile(first), before);
        QCOMPARE(rows(backups).size(), 1);
    }

    // Every version that a Save replaces is in a copy: a file that another program replaced or
    // rewrote since its copy is copied again, and a link that names another file now copies that
    // file, in its own folder.
    void eachReplacedVersionHasACopy_data()
    {
        const QByteArray a = withBytes(patternedSaveState(), {{KeysOffset, 1}});
        const QByteArray b = withBytes(patternedSaveState(), {{KeysOffset, 2}});
        const QByteArray other = withBytes(patternedSaveState(), {{KeysOffset, 7}});
        const QByteArray saved = withBytes(a, {{KeysOffset, 5}});
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<QByteArray>>("copiesOfA");
        QTest::addColumn<QList<QByteArray>>("copiesOfB");
        QTest::newRow("an emulator renames a new state over it") << "renamed" << QList<QByteArray>{other, a}
                                                                  << QList<QByteArray>{};
        QTest::newRow("an emulator writes it anew in place") << "in place" << QList<QByteArray>{other, a}
                                                              << QList<QByteArray>{};
#ifndef Q_OS_WIN // (QFile::link makes a shortcut there, which no program follows)
        QTest::newRow("the link opened names another file") << "link" << QList<QByteArray>{a} << QList<QByteArray>{b};
#endif
        QTest::newRow("nothing else writes it: one copy a run") << "none" << QList<QByteArray>{a} << QList<QByteArray>{};
    }

    void eachReplacedVersionHasACopy()
    {
        QFETCH(QString, change);
        QFETCH(QList<QByteArray>, copiesOfA);
        QFETCH(QList<QByteArray>, copiesOfB);
        const QString a = m_dir.filePath(QStringLiteral("A.ST0"));
        const QString b = m_dir.filePath(QStringLiteral("B.ST0"));
        const QString link = m_dir.filePath(QStringLiteral("current.st0"));
        QVERIFY(writeFile(a, withBytes(patternedSaveState(), {{KeysOffset, 1}})));
        QVERIFY(writeFile(b, withBytes(patternedSaveState(), {{KeysOffset, 2}})));
        if (change == "link")
            QVERIFY(QFile::link(QStringLiteral("A.ST0"), link));
        const QString opened = change == "link" ? link : a;
        QVERIFY(m_main->useSaveState(opened, 0, m_main.get()));
        QVERIFY(saveKeys(5));

        const QByteArray other = withBytes(patternedSaveState(), {{KeysOffset, 7}});
        if (change == "renamed") {
            const QString fresh = m_dir.filePath(QStringLiteral("A.ST0.new"));
            QVERIFY(writeFile(fresh, other));
            std::error_code error;
            std::filesystem::rename(fresh.toStdU16String(), a.toStdU16String(), error); // in the place of A at once
            QVERIFY2(!error, error.message().c_str());
        } else if (change == "in place") {
            QVERIFY(writeFile(a, other));
        } else if (change == "link") {
            QVERIFY(QFile::remove(link));
            QVERIFY(QFile::link(QStringLiteral("B.ST0"), link));
        }
        QVERIFY(m_main->useSaveState(opened, 0, m_main.get()));
        QVERIFY(saveKeys(6));
        QCOMPARE(copiesHeld(a), copiesOfA);
        QCOMPARE(copiesHeld(b), copiesOfB);
    }

    // A Restore keeps the file as it was as the newest copy, also after copies made by a clock
    // that was ahead, or named by their time alone by an earlier Quindrel, which it lists and puts
    // back as well.
    void restoreKeepsTheFileWhateverTheClock_data()
    {
        QTest::addColumn<QString>("shape"); // %1: the copy's number, %2: its second
        QTest::newRow("numbered, by a clock 30 days ahead") << "%1-2027-01-24T13-00-%2.000Z.ST0";
        QTest::newRow("named by their time alone, by a later clock") << "2099-01-01T00-00-%2.000Z.ST0";
    }

    void restoreKeepsTheFileWhateverTheClock()
    {
        QFETCH(QString, shape);
        const QString path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
        const QByteArray before = withBytes(patternedSaveState(), {{KeysOffset, 9}});
        QVERIFY(writeFile(path, before));
        const QDir copies(Quindrel::Backups::folderOf(path));
        QVERIFY(QDir().mkpath(copies.path()));
        for (int copy = 1; copy <= 20; ++copy) {
            QString name = shape;
            name.replace(QStringLiteral("%1"), QStringLiteral("%1").arg(copy, 10, 10, QLatin1Char('0')));
            name.replace(QStringLiteral("%2"), QStringLiteral("%1").arg(copy, 2, 10, QLatin1Char('0')));
            QVERIFY(writeFile(copies.filePath(name), withBytes(patternedSaveState(), {{KeysOffset, quint8(copy)}})));
        }
        QVERIFY(m_main->useSaveState(path, 0, m_main.get()));
        QWidget *backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(rows(backups).size(), 20);
        QCOMPARE(clickRestore(backups).size(), 1U);
        QCOMPARE(readFile(path), withBytes(patternedSaveState(), {{KeysOffset, 20}}));
        const QList<QByteArray> held = copiesHeld(path);
        QCOMPARE(held.size(), 20);
        QCOMPARE(held.first(), before);
        QCOMPARE(held.last(), withBytes(patternedSaveState(), {{KeysOffset, 2}}));
    }

    // The window belongs to the open file: it lists the copies of the file chosen next, so that
    // its Restore never puts one file's copy in the place of another, and closes when none is.
    void windowFollowsTheChosenFile()
    {
        const QString a = m_dir.filePath(QStringLiteral("A.ST0"));
        const QString b = m_dir.filePath(QStringLiteral("B.ST0"));
        QVERIFY(writeFile(a, patternedSaveState()));
        QVERIFY(writeFile(b, withBytes(patternedSaveState(), {{KeysOffset, 2}})));
        QVERIFY(m_main->useSaveState(a, 0, m_main.get()));
        QVERIFY(saveKeys(5));
        QWidget *backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(rows(backups).size(), 1);
        QCOMPARE(backups->findChild<QLabel *>("Label1")->text(),
                 QStringLiteral("The copies of A.ST0 that Quindrel made before it changed it, newest first:"));

        QVERIFY(m_main->useSaveState(b, 0, m_main.get()));
        QCOMPARE(rows(backups), QStringList({"(No copies yet: Quindrel makes one before it first changes the file.)"}));
        QCOMPARE(backups->findChild<QLabel *>("Label1")->text(),
                 QStringLiteral("The copies of B.ST0 that Quindrel made before it changed it, newest first:"));
        QVERIFY(!control<QPushButton>(backups, "cmdRestore")->isEnabled());
        QTest::keyClick(control<QListWidget>(backups, "lstBackups"), Qt::Key_Return);
        QCOMPARE(takeUnexpectedBoxes(), QStringList({"Quindrel: Choose a copy in the list."}));
        QCOMPARE(readFile(b), withBytes(patternedSaveState(), {{KeysOffset, 2}}));

        QVERIFY(m_main->useSaveState(a, 0, m_main.get()));
        QCOMPARE(rows(backups).size(), 1);
        QVERIFY(backups->isVisible());
        QVERIFY(cancelOpenDialog(m_main.get()));
        QVERIFY(!backups->isVisible());
    }

    // Restore puts back only a copy as Quindrel makes them: an ordinary file, a save state that
    // Quindrel can open, of the file's own format; else it says why and changes nothing.
    void restoreRefusesWhatIsNoCopy_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("why");
#ifndef Q_OS_WIN
        QTest::newRow("a link to another save state") << "link"
                                                      << "It is a link to another file, not a copy that Quindrel made.";
#endif
        QTest::newRow("12,000 bytes of noise") << "noise"
                                               << "Its name is one that FCEUX gives its save states, but its first "
                                                  "bytes are not those of one. Choose the state that the emulator saved.";
        QTest::newRow("a save state of another format")
            << "mednafen" << "Its format is that of Mednafen, and the format of zelda.fc3 is that of FCEUX.";
    }

    void restoreRefusesWhatIsNoCopy()
    {
        QFETCH(QString, copy);
        QFETCH(QString, why);
        const QString path = m_dir.filePath(QStringLiteral("zelda.fc3"));
        QVERIFY(copyFixture(QStringLiteral("emulator-states/fceux-2.6.5_hotkey.fc3"), path));
        const QByteArray before = readFile(path);
        const QDir copies(Quindrel::Backups::folderOf(path));
        QVERIFY(QDir().mkpath(copies.path()));
        const QString copyPath = copies.filePath(QStringLiteral("0000000001-2026-01-01T00-00-00.000Z.fc3"));
        if (copy == "link") {
            const QString other = m_dir.filePath(QStringLiteral("other.fcs"));
            QVERIFY(copyFixture(QStringLiteral("emulator-states/fceux-2.6.5_lua.fcs"), other));
            QVERIFY(QFile::link(other, copyPath));
        } else if (copy == "noise") {
            QByteArray noise(12000, '\0');
            for (qsizetype i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
            QVERIFY(writeFile(copyPath, noise));
        } else {
            QVERIFY(copyFixture(QStringLiteral("emulator-states/mednafen-1.29.0_gzip.mc0"), copyPath));
        }
        QVERIFY(m_main->useSaveState(path, 0, m_main.get()));
        QWidget *backups = openBackups();
        QVERIFY(backups);
        QCOMPARE(rows(backups).size(), 1);
        const auto boxes = clickRestore(backups);
        QCOMPARE(boxes.size(), 2U);
        QCOMPARE(boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(boxes[1].text, "Cannot put back the copy " + QDir::toNativeSeparators(copyPath) + ":\n" + why
                                    + " zelda.fc3 was not changed.");
        QCOMPARE(readFile(path), before);
        QCOMPARE(rows(backups).size(), 1);
    }

    // A battery save's copy holds its three slots: its Restore says so, and puts back all three.
    void restoreOfABatterySaveTellsOfItsSlots()
    {
        const QString path = m_dir.filePath(QStringLiteral("zelda2.sav"));
        QVERIFY(copyFixture(QStringLiteral("zelda2-three-slots.sav"), path));
        const QByteArray copied = readFile(path);
        const QDir copies(Quindrel::Backups::folderOf(path));
        QVERIFY(QDir().mkpath(copies.path()));
        QVERIFY(writeFile(copies.filePath(QStringLiteral("0000000001-2026-01-01T00-00-00.000Z.sav")), copied));
        // Slot 1's name changed since, while slot 2 is the one open.
        const QByteArray now = QByteArray(copied).replace(0x142C, 8, QByteArray::fromHex("F3DEE5DDDAF4F4F4"));
        QVERIFY(now != copied);
        QVERIFY(writeFile(path, now));
        QVERIFY(m_main->useSaveState(path, 2, m_main.get()));
        QWidget *backups = openBackups();
        QVERIFY(backups);
        const QString when = rows(backups).value(0).left(19);
        const auto boxes = clickRestore(backups);
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, QStringLiteral("Put the copy of zelda2.sav made on %1 back in its place? It replaces all "
                                               "three slots of the battery save, not only slot 2. Quindrel first keeps "
                                               "the file as it is now as a copy too.")
                                    .arg(when));
        QCOMPARE(readFile(path), copied);
        QCOMPARE(copiesHeld(path).first(), now);
    }
};

QTEST_MAIN(tst_Backups)
#include "tst_backups.moc"
