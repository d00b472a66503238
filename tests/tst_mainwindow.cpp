// The main window, driven through its menus on real save states: the stab marks that File > Load
// shows, the byte that File > Save writes, and the Help and About boxes.

#include "app/frmmain.h"
#include "savestate/document/quindrel.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QTimer>

#include <array>
#include <cstring>

#include <fcntl.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif
#include <unistd.h>
#include <QLabel>
#include <QImage>
#include <QMenu>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

using namespace TestSupport;

namespace {

// In a plain save state the stab byte lies here, 0x2000 above the address 0x0796 that a battery
// save's slot also keeps. It is the last byte that a state must have: the smallest size accepted
// is 10135 bytes, which is 0x2796 + 1.
constexpr qint64 StabOffset = 0x2796;

// Flattens a menu to its texts, with "-" for each separator, so that one comparison with a
// QStringList covers the entries, their order and their grouping. The ampersands of the mnemonics
// stay in the texts.
QStringList menuItems(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

} // namespace

// Each test builds its own frmMain and works in a folder renewed before it, so the tests share no
// window and no document. Most of them take the same path: write a file, hand it to the window,
// act through the menus inside answeringBoxes(), then compare the marks, the boxes and the bytes
// on disk. Functions ending in _data supply the rows of the test they are named after, and QFETCH
// must ask for the same column names and types.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    // The folder is renewed by init(), which also sets m_path. m_path is just a name at that
    // point: no file is there until choose() or the test itself writes one.
    FreshFolder m_dir;
    QString m_path;

    // Looks an action up by its object name and not by its text, so a changed label does not break
    // the lookup. The pointer is not const even though the window is, which lets tests call
    // setChecked() on the result.
    QAction *action(const frmMain &window, const char *name)
    {
        auto *found = window.findChild<QAction *>(QLatin1String(name));
        // A mistyped or renamed action ends the whole run with its name in the message, where a
        // null pointer would crash without saying which one was missing. QVERIFY could not be used
        // here: it returns without a value, and this method has to return one.
        if (!found)
            qFatal("no action %s", name);
        return found;
    }

    bool checked(const frmMain &window, const char *name) { return action(window, name)->isChecked(); }

    // A save state with the given stab byte, chosen as the open dialog's OK chooses it.
    [[nodiscard]] bool choose(frmMain &window, quint8 stabs)
    {
        // The file is written anew on each call, replacing what an earlier call left. Apart from
        // the stab byte it is the same pattern every time, so tests can rebuild the expected
        // contents from patternedSaveState(). A failed write comes back as false, for the caller's
        // QVERIFY to report.
        if (!writeFile(m_path, withBytes(patternedSaveState(), {{StabOffset, stabs}})))
            return false;
        // Slot 0 stands for a file without slots; the slots of a battery save count from 1.
        return window.useSaveState(m_path, 0, &window);
    }

private slots:
    // Qt Test runs this once, ahead of all tests, so the BoxAnswerer is there before a window can
    // bring up its first message box.
    void initTestCase() { BoxAnswerer::instance(); }

    // Runs before each test and, where a test has data rows, before each row. A row therefore
    // never sees a file that an earlier row left in the folder. The _data functions run before
    // this, so they must not create files there.
    void init()
    {
        QVERIFY(m_dir.renew());
        m_path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
    }

    // Runs after each test or row, also after one that failed half-way. The file is removed first
    // because a failing QVERIFY2 returns at once. The result of remove() is ignored, since some
    // tests never create m_path or delete it themselves.
    void cleanup()
    {
        QFile::remove(m_path);
        // Boxes that a test did not account for are collected while it runs and make that test
        // fail here, with their texts as the message. A test that expects a box must therefore
        // raise it inside answeringBoxes().
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // The Editors menu opens, with the mouse, only once a save state has been chosen.
    void editorsMenuOpensOnceASaveStateIsChosen()
    {
        frmMain window;
        window.show();
        // The mouse clicks below need a window that is really on the screen; show() alone does not
        // wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both attempts must fail while nothing is chosen: the Editors menu is disabled as a
        // whole, and in the File menu, which does open, the Save entry is.
        QVERIFY(!openMenu(&window, "mnuFile_Editors"));
        QVERIFY(!chooseFromMenu(&window, "mnuFile", "mnuFile_Save"));
        // 16 sets Downward Stab alone, so the click on Upward Stab that follows has to turn that
        // mark on, and the check after it proves that the click arrived.
        QVERIFY(choose(window, 16));
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));
        QVERIFY(checked(window, "mnuUpwardStab"));
        QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save"));
    }

    // The windows are drawn in Arial, or where the system has none, in a face of its metrics,
    // never a serif one (tests/CMakeLists.txt runs this also with no Arial among the fonts).
    void windowFontHasArialsMetrics()
    {
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QFontInfo tells which font the system really matched. window.font().family() would only
        // repeat the name asked for, "Arial", even where another face is drawn.
        const QString family = QFontInfo(window.font()).family();
        QVERIFY2(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"), qPrintable(family));
    }

    void startsWithNothingToEdit()
    {
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QStringLiteral("Quindrel - by Tolvash"));
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("Title"));
        // The picture starts right under the menu bar, whose height differs between styles and
        // platforms, so it is read from the window here and never written as a number.
        QCOMPARE(window.centralWidget()->geometry(), QRect(0, window.menuBar()->height(), 256, 224));
        QCOMPARE(window.size(), QSize(256, 224 + window.menuBar()->height()));
        // Equal minimum and maximum sizes mean that the user cannot resize the window. The missing
        // minimize and maximize buttons are checked separately below, as they are window flags and
        // do not follow from the size.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(qobject_cast<QLabel *>(window.centralWidget())->pixmap().size(), QSize(256, 224));
        QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // This is the font asked for, not the one drawn: it reads "Arial" also where a substitute
        // is used. windowFontHasArialsMetrics() checks the face itself.
        QCOMPARE(window.font().family(), QStringLiteral("Arial"));
        QCOMPARE(window.font().pointSizeF(), 8.25);
        QVERIFY(!window.windowIcon().isNull());

        const QList<QAction *> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Editors"));
        QCOMPARE(menus[2]->text(), QStringLiteral("&Help"));
        QCOMPARE(menuItems(menus[0]->menu()), QStringList({"&Load", "&Save", "&Backups...", "-", "E&xit"}));
        QCOMPARE(menuItems(menus[1]->menu()),
                 QStringList({"Item Editor", "Magic Editor", "Statistics Editor", "Misc. Editor", "&Quest", "&Check", "-",
                              "Downward Stab", "Upward Stab"}));
        QCOMPARE(menuItems(menus[2]->menu()), QStringList({"&Help", "&About"}));
        QCOMPARE(menus[1]->menu()->objectName(), QStringLiteral("mnuFile_Editors"));

        // Without a document, what would need one is disabled: the Editors menu, Save and Backups.
        // Load and Exit have to stay usable.
        QVERIFY(!menus[1]->isEnabled());
        QVERIFY(!action(window, "mnuFile_Save")->isEnabled());
        QVERIFY(!action(window, "mnuFile_Backups")->isEnabled());
        QVERIFY(action(window, "mnuFile_Load")->isEnabled());
        QVERIFY(action(window, "mnuFile_Exit")->isEnabled());
        QVERIFY(!checked(window, "mnuDownwardStab"));
        QVERIFY(!checked(window, "mnuUpwardStab"));
        // The search goes through all descendants, so it also covers actions inside the submenus.
        // The object name in the message tells which action has a shortcut.
        for (const QAction *item : window.findChildren<QAction *>())
            QVERIFY2(item->shortcut().isEmpty(), qPrintable(item->objectName()));
        QCOMPARE(window.focusWidget(), nullptr);
    }

    void loadFileSetsTheMarks_data()
    {
        QTest::addColumn<int>("stabs");
        QTest::addColumn<bool>("downward");
        QTest::addColumn<bool>("upward");
        // Bit 0x10 is Downward Stab, bit 0x04 Upward Stab; the other bits are the game's story flags.
        QTest::newRow("0") << 0 << false << false;
        // The mask decides, not the size of the number: 4 & 0x04 is set and 4 & 0x10 is not, so
        // only Upward is marked.
        QTest::newRow("4, Upward alone") << 4 << false << true;
        QTest::newRow("16, Downward alone") << 16 << true << false;
        QTest::newRow("20, both") << 20 << true << true;
        QTest::newRow("0x21, story flags only") << 0x21 << false << false;
        // 0x35 is 0x20 + 0x10 + 0x04 + 0x01, so both stab bits are set among others. 0x21 in the
        // row above is the same byte without them.
        QTest::newRow("0x35, both and story flags") << 0x35 << true << true;
        // 32 and 128 are larger than 16 and 4 but contain neither bit. Code that compared the byte
        // by size, where it should mask it, would fail on these two rows.
        QTest::newRow("32") << 32 << false << false;
        QTest::newRow("128") << 128 << false << false;
        QTest::newRow("255") << 255 << true << true;
    }

    void loadFileSetsTheMarks()
    {
        QFETCH(int, stabs);
        QFETCH(bool, downward);
        QFETCH(bool, upward);
        frmMain window;
        // Both marks are first set to the opposite of what is expected. Without this, a load that
        // touched neither mark would still pass in the rows where the expected value is the one a
        // new window starts with.
        action(window, "mnuDownwardStab")->setChecked(!downward);
        action(window, "mnuUpwardStab")->setChecked(!upward);
        QVERIFY(choose(window, static_cast<quint8>(stabs)));
        QCOMPARE(checked(window, "mnuDownwardStab"), downward);
        QCOMPARE(checked(window, "mnuUpwardStab"), upward);
        // Choosing a file also enables what startsWithNothingToEdit() found disabled, whatever the
        // stab byte holds.
        QVERIFY(window.menuBar()->actions()[1]->isEnabled());
        QVERIFY(action(window, "mnuFile_Save")->isEnabled());
    }

    void fileSaveWritesTheStabByte_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::addColumn<QStringList>("toggled");
        QTest::addColumn<int>("written");
        // Only bits 0x10 and 0x04 change; every other bit is written back as it was read.
        QTest::newRow("20 saves as 20") << 20 << QStringList() << 20;
        // The rows without a toggle show that loading and saving alone change nothing, whichever
        // of the two bits are set.
        QTest::newRow("4 saves as 4") << 4 << QStringList() << 4;
        QTest::newRow("255 saves as 255") << 255 << QStringList() << 255;
        QTest::newRow("16 saves as 16") << 16 << QStringList() << 16;
        // Clearing 0x04 in 0x35 gives 0x31; 0x20, 0x10 and 0x01 stay. The next row goes the other
        // way: 0x21 with 0x04 added is 0x25.
        QTest::newRow("0x35 without Upward is 0x31") << 0x35 << QStringList{"mnuUpwardStab"} << 0x31;
        QTest::newRow("0x21 with Upward is 0x25") << 0x21 << QStringList{"mnuUpwardStab"} << 0x25;
        QTest::newRow("0 with Upward is 4") << 0 << QStringList{"mnuUpwardStab"} << 4;
        QTest::newRow("0 with Downward is 16") << 0 << QStringList{"mnuDownwardStab"} << 16;
        // The two stab bits together are 0x14. 0xFF without them is 0xEB, and in the next row 0x80
        // with them is 0x94. Code that wrote a fresh byte built from the two marks would give 0
        // and 0x14.
        QTest::newRow("255 with both cleared is 0xEB") << 255 << QStringList{"mnuUpwardStab", "mnuDownwardStab"} << 0xEB;
        QTest::newRow("128 with both is 0x94") << 128 << QStringList{"mnuUpwardStab", "mnuDownwardStab"} << 0x94;
        QTest::newRow("32 with Downward is 0x30") << 32 << QStringList{"mnuDownwardStab"} << 0x30;
    }

    void fileSaveWritesTheStabByte()
    {
        QFETCH(int, loaded);
        QFETCH(QStringList, toggled);
        QFETCH(int, written);
        frmMain window;
        QVERIFY(choose(window, static_cast<quint8>(loaded)));
        // Read back after the file was chosen, this is both the proof that toggling leaves the
        // disk alone and the base for the expected contents after the save.
        const QByteArray before = readFile(m_path);
        // Each name is clicked once, so it flips the mark that the loaded byte gave: a name in the
        // list clears a stab for 255 and sets it for 0.
        for (const QString &name : toggled)
            QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", qPrintable(name)));
        QCOMPARE(readFile(m_path), before); // a toggle writes nothing

        // The QVERIFY inside the lambda leaves only the lambda when it fails. The failure is
        // recorded all the same, and the lines below still run.
        const auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save")); });
        QCOMPARE(boxes.size(), 0U);
        // The whole file is compared, not just the one byte, so a save that disturbed anything
        // else in the state or changed its length would fail too.
        QCOMPARE(readFile(m_path), withBytes(before, {{StabOffset, static_cast<quint8>(written)}}));

        // Choosing the file again shows what was saved.
        frmMain reloaded;
        // A second window has no memory of the first one's marks, so what it shows can only come
        // from the file.
        QVERIFY(reloaded.useSaveState(m_path, 0, &reloaded));
        QCOMPARE(checked(reloaded, "mnuDownwardStab"), (written & 0x10) != 0);
        QCOMPARE(checked(reloaded, "mnuUpwardStab"), (written & 0x04) != 0);
    }

    // The stab marks were read before an emulator saved the file: File > Save writes nothing.
    void fileSaveAfterAnotherProgramSavedIsRefused()
    {
        frmMain window;
        QVERIFY(choose(window, 0x35));
        // The other program's version differs from the loaded one in the stab byte, 0x21 against
        // 0x35. If the window wrote its own value after all, the comparison at the end would show
        // it.
        const QByteArray emulators = withBytes(patternedSaveState(), {{StabOffset, 0x21}});
        QFile file(m_path);
        // The two writes may fall within one step of the file system's clock and so carry the same
        // time. Moving the modification time 5 s ahead makes the change visible for certain.
        // setFileTime() needs an open file, hence the ReadWrite opening.
        QVERIFY(writeFile(m_path, emulators) && file.open(QIODevice::ReadWrite)
                && file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        // The window now has a change of its own waiting, 0x31, so the refusal below is not just a
        // save with nothing to do.
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));

        const auto boxes = answeringBoxes({QMessageBox::No}, [&] { QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save")); });
        // The count is checked before boxes[0] is used: QCOMPARE returns on failure, so an empty
        // list is never indexed.
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].text, QStringLiteral("Another program saved %1 after this window read it, so these values may "
                                               "undo its changes. Nothing was written.\n\nRead the file again? The "
                                               "stab marks then show what the file holds now.")
                                    .arg(QDir::toNativeSeparators(m_path)));
        // After the answer No the file must still be the other program's, byte for byte.
        QCOMPARE(readFile(m_path), emulators);
    }

#ifdef Q_OS_LINUX
    // Choosing a save state reads it in one opening: its format, its RAM and the stab marks.
    void choosingOpensTheFileOnce_data()
    {
        QTest::addColumn<QString>("fixture");
        // The rows differ in how the file is packed. Compressed states are the ones where a reader
        // is tempted to open the file once to recognise the format and again to unpack it.
        QTest::newRow("NESticle") << "";
        QTest::newRow("FCEUX, zlib") << "emulator-states/fceux-2.6.5_hotkey.fc3";
        QTest::newRow("Mednafen, gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0";
        QTest::newRow("RetroArch, RZIP") << "emulator-states/retroarch-1.14.0_nestopia_rzip.state";
    }

    void choosingOpensTheFileOnce()
    {
        QFETCH(QString, fixture);
        // Without a fixture name the file is the patterned state. It is written before the watch
        // is added, so the test's own opening of the file is not counted.
        QVERIFY(fixture.isEmpty() ? writeFile(m_path, patternedSaveState()) : copyFixture(fixture, m_path));
        // IN_NONBLOCK lets the read loop below end: once the queued events are used up, read()
        // returns -1. On a blocking descriptor it would wait there for ever.
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watcher >= 0);
        // QVERIFY and QCOMPARE leave the function at once when they fail; the guard closes the
        // descriptor on those paths too.
        const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
        // Reads and closes are watched too, or the kernel would merge two opens in a row into one event.
        QVERIFY(inotify_add_watch(watcher, QFile::encodeName(m_path).constData(), IN_OPEN | IN_ACCESS | IN_CLOSE) >= 0);

        frmMain window;
        window.openFile(m_path);
        // openFile() may leave the opening to the event loop, so pending events are run before the
        // document and the event queue are looked at.
        const auto boxes = answeringBoxes([] { QCoreApplication::processEvents(); });
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(window.document().path(), m_path);
        int opens = 0;
        alignas(inotify_event) std::array<char, 4096> events{};
        // One read() can return several events packed one after another, and the queue may take
        // several reads to empty. The loop ends at 0 or at the error that a drained queue gives.
        for (ssize_t got = 0; (got = ::read(watcher, events.data(), events.size())) > 0;) {
            // The loop goes on while a complete event header still fits into the bytes received,
            // so the copy below never reads past them.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                // The header is copied out of the byte buffer, so it is never accessed through a
                // cast pointer.
                inotify_event event{};
                std::memcpy(&event, events.data() + at, sizeof event);
                opens += (event.mask & IN_OPEN) != 0 ? 1 : 0;
                // Events vary in length: a header and then event.len bytes of name. For a watch on
                // a single file the kernel sends no name, so len is 0 and the step is the header's
                // 16 bytes.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            }
        }
        QCOMPARE(opens, 1);
    }
#endif

    // The chosen file's name stands before the program's in the title bar; the picture stays.
    void titleBarNamesTheOpenFile()
    {
        frmMain window;
        QVERIFY(choose(window, 0x10));
        QCOMPARE(window.windowTitle(), QStringLiteral("ZELDA2.ST0 - Quindrel - by Tolvash"));
        QCOMPARE(window.centralWidget()->size(), QSize(256, 224));
        // Cancelling the dialog does not keep the earlier file: the window ends up with none and
        // the title goes back to the bare program name. failedAccessIsReportedOnce() relies on
        // this to get a window without a document.
        QVERIFY(cancelOpenDialog(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quindrel - by Tolvash"));
    }

    // A state whose values are mostly outside Zelda 2's says so once, under the title picture,
    // without a box; a Zelda 2 state with findings of the check says how many; a real Zelda 2
    // state says nothing.
    void anotherGamesStateIsNoted_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<int>("findings");
        // The four states are built in a chain, each a copy of the one before with some bytes
        // changed: foreign has 0xEE throughout the range, zelda gets values that fit in part of
        // it, twelve and eleven then sit on the two sides of the limit.
        QByteArray foreign = patternedSaveState();
        for (qint64 offset = 0x2775; offset < 0x2797; ++offset)
            foreign[offset] = char(0xEE);
        QByteArray zelda = foreign;
        for (const qint64 offset : {0x2777, 0x2778, 0x2779, 0x2783, 0x2784})
            zelda[offset] = 4;
        for (qint64 offset = 0x277B; offset <= 0x2782; ++offset)
            zelda[offset] = 1;
        // Twelve of the 23 ranged fields outside: more than half.
        QByteArray twelve = zelda;
        // Eight bytes, 0x2785 to 0x278C, get a value that is in range. The four assignments after
        // the loop each put one field just outside instead.
        for (qint64 offset = 0x2785; offset <= 0x278C; ++offset)
            twelve[offset] = 2;
        twelve[0x2793] = 10;
        twelve[0x2794] = 7;
        twelve[0x2777] = 0;
        // 9 is one above the highest level, and the 0 before it one below the lowest. Setting this
        // byte to 8 is all that separates eleven from twelve.
        twelve[0x2778] = 9;
        QByteArray eleven = twelve;
        eleven[0x2778] = 8;
        // The findings column is 0 in the rows that are noted because the label then shows the
        // other text. The test compares the number only where it is above 0.
        QTest::newRow("every field 0xEE") << "" << 0 << foreign << true << 0;
        // The limit is more than half of 23 fields: 12 doubled is 24 and passes 23, while 11
        // doubled is 22 and does not.
        QTest::newRow("12 of 23 outside") << "" << 0 << twelve << true << 0;
        // Attack level 0, 10 keys, 7 crystals left, 13 crystals in all, six palaces' bytes 0xEE, both
        // meters over full (170 and 207 of 127) and 11 lives.
        QTest::newRow("11 of 23 outside") << "" << 0 << eleven << false << 13;
        // Slot 2 of a battery save as a new game leaves it: levels 1, containers 4, 6 crystals to place.
        QByteArray newGame = readFile(testData(QStringLiteral("zelda2-three-slots.sav")));
        // The difference lets the code below use the game's own addresses. For example slot2 +
        // 0x0777 is 0x1434, the first byte of the slot's values, and slot2 + 0x0796 is 0x1453, its
        // stab byte.
        const qint64 slot2 = 0x1434 - 0x0777; // where slot 2 keeps address A: slot2 + A
        // The end is included, so 0x0794 is cleared too. The stab byte at 0x0796 keeps what the
        // battery save holds.
        for (qint64 address = 0x0777; address <= 0x0794; ++address)
            newGame[slot2 + address] = 0;
        for (const qint64 address : {0x0777, 0x0778, 0x0779})
            newGame[slot2 + address] = 1;
        newGame[slot2 + 0x0783] = newGame[slot2 + 0x0784] = 4;
        newGame[slot2 + 0x0794] = 6;
        newGame[slot2 + 0x07A0] = 0; // the first quest
        QTest::newRow("a new game in a battery save") << "" << 2 << newGame << false << 0;
        // The test ROM that the emulators ran leaves 0x83 and up in these bytes: it is no Zelda 2.
        QTest::newRow("the test ROM's FCEUX state") << "emulator-states/fceux-2.6.5_hotkey.fc3" << 0 << QByteArray()
                                                    << true << 0;
    }

    void anotherGamesStateIsNoted()
    {
        QFETCH(QString, fixture);
        QFETCH(int, slot);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, noted);
        QFETCH(int, findings);
        // The name matters twice: its ending fits the kind of file, and the name itself appears in
        // the note's text. A row with a slot is a battery save, a fixture keeps its own suffix,
        // and the rest are plain states at m_path.
        const QString path = slot != 0 ? m_dir.filePath(QStringLiteral("ZELDA2.sav"))
                             : fixture.isEmpty() ? m_path
                                                 : m_dir.filePath(QStringLiteral("ZELDA2.") + QFileInfo(fixture).suffix());
        QVERIFY(fixture.isEmpty() ? writeFile(path, bytes) : copyFixture(fixture, path));
        // cleanup() removes m_path alone, so a file under another name needs its own removal,
        // which the guard also does after a failed check.
        const auto removed = qScopeGuard([&] { QFile::remove(path); });
        frmMain window;
        window.show();
        // useSaveState() is given the slot directly, so a battery save does not bring up the slot
        // window here.
        const auto boxes = answeringBoxes([&] { QVERIFY(window.useSaveState(path, slot, &window)); });
        QCOMPARE(boxes.size(), 0U);
        auto *note = control<QLabel>(&window, "lblNote");
        // isVisible() is true only while the window around the label is visible as well, which is
        // why the window was shown first.
        QCOMPARE(note->isVisible(), noted || findings > 0);
        if (findings > 0)
            QCOMPARE(note->text(), QStringLiteral("%1 findings: see Editors > Check.").arg(findings));
        if (noted) {
            QCOMPARE(note->text(), QStringLiteral("Most values of %1 lie outside what Zelda 2 uses: it may be "
                                                  "a save state of another game.")
                                       .arg(QFileInfo(path).fileName()));
            // QRect::bottom() is the last row inside the rectangle, so 223 means that the note
            // ends flush with the lower edge of the 224 rows.
            QCOMPARE(note->geometry().bottom(), 223);
        }
    }

    // A file noted again keeps its note for the whole 15 s, not what was left of the earlier
    // note's; a file that is not noted takes the note away.
    void noteLastsItsTimeForTheLatestFile()
    {
        const QString noted = m_dir.filePath(QStringLiteral("ZELDA2.fc3"));
        QVERIFY(copyFixture("emulator-states/fceux-2.6.5_hotkey.fc3", noted));
        const auto removed = qScopeGuard([&] { QFile::remove(noted); });
        frmMain window;
        window.show();
        auto *note = control<QLabel>(&window, "lblNote");
        // The timer is found by its object name. Its remaining time is the one way to see that a
        // second note started the 15 s again without waiting for them to pass.
        auto *timer = window.findChild<QTimer *>(QStringLiteral("tmrNote"));
        QVERIFY(timer);
        QVERIFY(answeringBoxes([&] { QVERIFY(window.useSaveState(noted, 0, &window)); }).empty());
        // The wait has to be long enough to tell the two cases apart. A timer left running would
        // have at most 13500 ms now; one started again has about 15000, or 14250 if it ends 5%
        // early. The limit of 14000 lies between.
        QTest::qWait(1500);
        QVERIFY(answeringBoxes([&] { QVERIFY(window.useSaveState(noted, 0, &window)); }).empty());
        QVERIFY(note->isVisible());
        QVERIFY(timer->isActive());
        // Started again: more than 13.5 s left, and a coarse timer may end up to 5% early.
        QVERIFY2(timer->remainingTime() > 14000, qPrintable(QString::number(timer->remainingTime())));

        // A new game's values: levels 1, four containers of each meter, 6 crystals to place, the rest 0.
        QByteArray newGame(0x2797, '\0');
        for (const qint64 offset : {0x2777, 0x2778, 0x2779})
            newGame[offset] = 1;
        newGame[0x2783] = newGame[0x2784] = 4;
        newGame[0x2794] = 6; // crystals to place
        QVERIFY(writeFile(m_path, newGame));
        QVERIFY(answeringBoxes([&] { QVERIFY(window.useSaveState(m_path, 0, &window)); }).empty());
        QVERIFY(!note->isVisible());
        // The timer has to stop along with the note. If it ran on, it could end the note of a
        // later file too soon.
        QVERIFY(!timer->isActive());
    }

    // The slot window's question wraps and is never cut, whatever the file's name.
    void slotQuestionIsNeverCut_data()
    {
        // The three names try the layout differently: one fits easily, one has spaces to wrap at,
        // and one is a single word of 64 characters that has no place to break.
        QTest::addColumn<QString>("name");
        QTest::newRow("short") << "zelda2.sav";
        QTest::newRow("a ROM's name") << "Zelda II - The Adventure of Link (USA).sav";
        QTest::newRow("longer than a line") << QString(60, 'z') + ".sav";
    }

    void slotQuestionIsNeverCut()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(copyFixture("zelda2-three-slots.sav", path));
        const auto removed = qScopeGuard([&] { QFile::remove(path); });
        frmMain window;
        window.show();
        // chooseSaveState() returns true although nothing is chosen yet: for a battery save it
        // opens the slot window and leaves the rest to it. useSaveState() is the step after that,
        // with the slot already known.
        QVERIFY(window.chooseSaveState(path, &window));
        QWidget *chooser = openWindow("frmChooseSlot");
        QVERIFY(chooser);
        auto *question = control<QLabel>(chooser, "Label1");
        QVERIFY(question->text().endsWith(QStringLiteral(" keeps three games. Which one do you want to edit?")));
        // The tooltip carries the full name, because the label may have to shorten a name that
        // does not fit.
        QCOMPARE(question->toolTip(), name);
        // heightForWidth() is the height that the wrapped text needs at the label's present width.
        // A label lower than that would cut its last line.
        QVERIFY(question->height() >= question->heightForWidth(question->width()));
        // Word wrap breaks between words and not inside one, so a first word wider than the label
        // would run out of it. This is the check that the row with 60 letters is for.
        QVERIFY(question->fontMetrics().horizontalAdvance(question->text().section(' ', 0, 0)) <= question->width());
        // The question may take more lines for a long name. The list and the buttons then have to
        // move down, and the window has to grow so that Cancel is still inside it.
        QVERIFY(control<QListWidget>(chooser, "lstSlots")->geometry().top() > question->geometry().bottom());
        QVERIFY(chooser->rect().contains(control<QPushButton>(chooser, "CancelButton")->geometry()));
        chooser->close();
    }

    void togglingChangesOnlyItsOwnMark()
    {
        frmMain window;
        // The window starts with one mark on and one off, so each click can be seen to flip its
        // own mark while the other keeps its value, once for turning on and once for turning off.
        QVERIFY(choose(window, 16));
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));
        QVERIFY(checked(window, "mnuUpwardStab"));
        QVERIFY(checked(window, "mnuDownwardStab"));
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuDownwardStab"));
        QVERIFY(!checked(window, "mnuDownwardStab"));
        QVERIFY(checked(window, "mnuUpwardStab"));
    }

    void failedAccessIsReportedOnce_data()
    {
        QTest::addColumn<bool>("emptyPath");
        QTest::newRow("no save state chosen") << true;
        QTest::newRow("save state gone") << false;
    }

    void failedAccessIsReportedOnce()
    {
        QFETCH(bool, emptyPath);
        frmMain window;
        QVERIFY(choose(window, 255));
        // The file goes away behind the window's back, while the window still holds it as its
        // document.
        QVERIFY(QFile::remove(m_path));
        // This row also loses the document, so it meets the message about having none. The other
        // row keeps the path and meets the message about the missing file.
        if (emptyPath)
            QVERIFY(cancelOpenDialog(&window));

        auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save")); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, emptyPath ? QStringLiteral("No save state is open. Choose one with File > Load.")
                                          : QStringLiteral("Cannot write to the save state %1:\nThe file does not exist.").arg(QDir::toNativeSeparators(m_path)));

        // LoadFile() reads the current document again without asking for a file, so it fails for
        // the same two reasons as Save, but with the wording for reading.
        boxes = answeringBoxes([&] { window.LoadFile(); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, emptyPath ? QStringLiteral("No save state is open. Choose one with File > Load.")
                                          : QStringLiteral("Cannot read the save state %1:\nThe file does not exist.").arg(QDir::toNativeSeparators(m_path)));
        QVERIFY(checked(window, "mnuUpwardStab")); // the marks stay as they were
        // A Save that failed must not leave a new file behind under the old name.
        QVERIFY(!QFileInfo::exists(m_path));
    }

    // A save state dropped from the file manager is taken as the open dialog's OK takes it, and
    // as a copy: told of a move, a file manager may delete the file. (Offered a copy or a move
    // with Shift held, as for a move, a drop proposes the move.)
    void droppedSaveState_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("refusal");
        // These paths are worked out before init() renews the folder for the first row, so the
        // rows hold only as long as renew() keeps the folder's path. The files are written later,
        // in the test itself.
        const QString good = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("DROP.ST0"))).toString();
        const QString shortFile = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("SHORT.ST0"))).toString();
        const QString fceux = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("zelda.fc3"))).toString();
        const QString damaged = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("damaged.fc3"))).toString();
        // The column is an int and the test turns it back into Qt::DropActions, so the flags need
        // no metatype of their own.
        const int copyOrMove = int(Qt::CopyAction | Qt::MoveAction);
        QTest::newRow("one save state") << QStringList{good} << copyOrMove << true << QString();
        QTest::newRow("an FCEUX state") << QStringList{fceux} << copyOrMove << true << QString();
        // Accepted and refusal are separate answers. The drag is judged by its urls and actions
        // alone, so a damaged file, a short one and a folder are all accepted, and the refusal
        // comes when the file is read after the drop.
        QTest::newRow("a damaged FCEUX state") << QStringList{damaged} << copyOrMove << true
                                               << "Cannot read the save state " + QDir::toNativeSeparators(m_dir.filePath("damaged.fc3"))
                                                      + ":\nIts compressed data is damaged, so its emulator cannot load it "
                                                        "either. Save the state again in the emulator.";
        QTest::newRow("too short") << QStringList{shortFile} << copyOrMove << true
                                   << "Cannot read the save state " + QDir::toNativeSeparators(m_dir.filePath("SHORT.ST0"))
                                          + ":\nIt holds 5 bytes, too few for a Zelda 2 save state (at least 10135): it "
                                            "is cut short, or no save state. Save the state again in the emulator, or "
                                            "choose another file.";
        QTest::newRow("folder") << QStringList{QUrl::fromLocalFile(m_dir.path()).toString()} << copyOrMove << true
                                << "Cannot read the save state " + QDir::toNativeSeparators(m_dir.path()) + ":\nIt is a folder, not a file.";
        QTest::newRow("two files") << QStringList{good, shortFile} << copyOrMove << false << QString();
        // A source that offers nothing but a move cannot be given a copy, so the window has to
        // turn the drag away.
        QTest::newRow("offered only as a move") << QStringList{good} << int(Qt::MoveAction) << false << QString();
        QTest::newRow("not a local file") << QStringList{"https://example.net/ZELDA2.ST0"} << copyOrMove << false << QString();
    }

    void droppedSaveState()
    {
        QFETCH(QStringList, urls);
        QFETCH(int, actions);
        QFETCH(bool, accepted);
        QFETCH(QString, refusal);
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("DROP.ST0")), withBytes(patternedSaveState(), {{StabOffset, 255}})));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("SHORT.ST0")), "short"));
        QFile::remove(m_dir.filePath("zelda.fc3"));
        QVERIFY(copyFixture("emulator-states/fceux-2.6.5_hotkey.fc3", m_dir.filePath("zelda.fc3")));
        // The first 100 bytes are the real file's, so the state is still recognised as FCEUX's,
        // and the filler after them breaks its compressed data.
        QVERIFY(writeFile(m_dir.filePath("damaged.fc3"), readFile(m_dir.filePath("zelda.fc3")).left(100)
                                                          + QByteArray(664, 'x')));
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QMimeData mime;
        QList<QUrl> list;
        for (const QString &url : urls)
            list << QUrl(url);
        mime.setUrls(list);
        const QPoint centre = window.rect().center();
        // Shift is held, so where both actions are offered the event proposes a move. The window
        // has to change that to a copy itself.
        QDragEnterEvent enter(centre, Qt::DropActions(actions), &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&window, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // A drag that was not accepted on entering gets no move or drop events from Qt, so there
        // is nothing more to send.
        if (!accepted)
            return;
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // The move event is a new one with its own proposed action, so the choice of a copy made
        // on entering does not carry over by itself.
        QDragMoveEvent move(centre, Qt::DropActions(actions), &mime, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(&window, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::CopyAction);

        QDropEvent drop(QPointF(centre), Qt::DropActions(actions), &mime, Qt::LeftButton, Qt::ShiftModifier);
        // This checks the test's own setup: if the drop did not propose a move, the check for a
        // copy further down would prove nothing.
        QCOMPARE(drop.proposedAction(), Qt::MoveAction);
        // The drop returns at once; the file is taken, or refused, once it has.
        const auto during = answeringBoxes([&] { QApplication::sendEvent(&window, &drop); });
        QCOMPARE(during.size(), 0U);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // No document yet, and no box: had the file been read inside the drop, a box would have
        // kept the file manager waiting for its drag to end.
        QCOMPARE(window.document().path(), QString());
        // The work that the drop put off is done here, and a refusal shows its box now.
        const auto boxes = answeringBoxes([] { QCoreApplication::processEvents(); });
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.size(), 0U);
            QCOMPARE(window.document().path(), QUrl(urls.first()).toLocalFile());
            QVERIFY(window.menuBar()->actions()[1]->isEnabled());
            // DROP.ST0 holds 255, the FCEUX state of the test ROM 0xA1: neither stab bit.
            QCOMPARE(checked(window, "mnuUpwardStab"), urls.first().endsWith("ST0"));
        } else {
            QCOMPARE(boxes.size(), 1U);
            QCOMPARE(boxes[0].text, refusal);
            QCOMPARE(window.document().path(), QString());
            QVERIFY(!window.menuBar()->actions()[1]->isEnabled());
            // A refused file is left as it was; the short one stands for them all, as it is
            // written in each row.
            QCOMPARE(readFile(m_dir.filePath(QStringLiteral("SHORT.ST0"))), QByteArray("short"));
        }
    }

    // A battery save asks which slot to edit; the slot chosen becomes the current save state.
    void batterySaveAsksForASlot()
    {
        const QString path = m_dir.filePath(QStringLiteral("zelda2.sav"));
        QFile::remove(path);
        QVERIFY(copyFixture("zelda2-three-slots.sav", path));
        // The copy in memory follows each change made to the file, so that at the end it is the
        // complete expected contents.
        QByteArray bytes = readFile(path);
        bytes[0x1400] = 0x69; // slot 1 caught while the game saved it
        QVERIFY(writeFile(path, bytes));
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The slot window is now open and waits, while this call has already returned.
        QVERIFY(window.chooseSaveState(path, &window));
        QWidget *chooser = openWindow("frmChooseSlot");
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose a Slot"));
        auto *list = control<QListWidget>(chooser, "lstSlots");
        // Each row's text is joined with its enabled state, so one comparison covers both the
        // names and which slots can be picked.
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text() + ((list->item(i)->flags() & Qt::ItemIsEnabled) ? "" : " (disabled)");
        QCOMPARE(rows, QStringList({"Slot 1: not in use (disabled)", "Slot 2: ZELDA 2", "Slot 3: empty (disabled)"}));
        QCOMPARE(list->item(0)->toolTip(), QStringLiteral("Its marker is 0x69, not 0xA5: the game would not load this slot."));
        // Rows count from 0 and slots from 1, so row 1 is slot 2. It is preselected as the one
        // slot that can be used.
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(window.document().path(), QString()); // nothing is chosen before OK

        const auto boxes = answeringBoxes([&] { QTest::mouseClick(control<QPushButton>(chooser, "OKButton"), Qt::LeftButton); });
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(window.document().path(), path);
        QCOMPARE(window.document().slot(), 2);
        QCOMPARE(window.windowTitle(), QStringLiteral("zelda2.sav, slot 2 (ZELDA 2) - Quindrel - by Tolvash"));
        QVERIFY(window.menuBar()->actions()[1]->isEnabled());
        // Slot 2's stab byte is 0x3F: both stabs.
        QVERIFY(checked(window, "mnuDownwardStab"));
        QVERIFY(checked(window, "mnuUpwardStab"));
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));
        QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save"));
        // Slot 2's values start at 0x1434 and its stab byte is 0x1F further on. 0x3F without the
        // Upward bit 0x04 is 0x3B.
        bytes[0x1434 + 0x1F] = 0x3B;
        // The rest of the battery save has to be untouched, including slot 1 with its marker of
        // 0x69 and the empty slot 3.
        QCOMPARE(readFile(path), bytes);
        // The window may go away only once the event loop runs again, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(!openWindow("frmChooseSlot"));
    }

    void slotWindowCancelChangesNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("zelda2.sav"));
        QFile::remove(path);
        QVERIFY(copyFixture("zelda2-three-slots.sav", path));
        frmMain window;
        window.show();
        QVERIFY(window.chooseSaveState(path, &window));
        QWidget *chooser = openWindow("frmChooseSlot");
        QVERIFY(chooser);
        QTest::mouseClick(control<QPushButton>(chooser, "CancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!openWindow("frmChooseSlot"));
        // Closing the slot window with Cancel leaves the main window as it started: no document,
        // and the Editors menu still disabled.
        QCOMPARE(window.document().path(), QString());
        QVERIFY(!window.menuBar()->actions()[1]->isEnabled());
    }

    // A valid name that holds U+FFFD is a name like any other: the file opens, and a Save writes it.
    void validNameWithReplacementCharacterOpens()
    {
        QVERIFY(QDir(m_dir.path()).mkpath(QString::fromUtf8("folder\uFFFD")));
        // The character is in the folder's name as well as in the file's, so a check that looked
        // at the path as a whole or at either part would be caught.
        const QString path = m_dir.filePath(QString::fromUtf8("folder\uFFFD/name\uFFFD.st0"));
        QVERIFY(writeFile(path, withBytes(patternedSaveState(), {{StabOffset, 0}})));
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A plain state has no slots to ask about, so here chooseSaveState() takes the file before
        // it returns.
        QVERIFY(window.chooseSaveState(path, &window));
        QCOMPARE(window.document().path(), path);
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));
        const auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save")); });
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(readFile(path), withBytes(patternedSaveState(), {{StabOffset, 0x04}})); // Upward Stab
    }

    // A name that is not valid UTF-8 is refused, never taken for the file whose name it decodes to.
    void invalidUtf8NameIsRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: names as bytes; Windows' names are UTF-16.");
#else
        // The names are built as bytes from here on, because a QString cannot hold the byte 0xFF
        // of a broken name and give it back unchanged.
        const QByteArray folder = QFile::encodeName(m_dir.path());
        const QByteArray bad = folder + "/bad\xff.st0";
        // The lone byte 0xFF decodes to U+FFFD, so as a QString both names are equal. The twin
        // makes the mix-up possible: a window that opened the decoded name would silently get this
        // other file.
        const QByteArray twin = folder + "/bad\xef\xbf\xbd.st0"; // "bad\uFFFD.st0", valid UTF-8
        // The system's own open() takes the bytes as they are, where QFile would encode a QString
        // and could create the twin alone.
        for (const QByteArray &name : {bad, twin}) {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            const QByteArray state = withBytes(patternedSaveState(), {{StabOffset, 0}});
            QCOMPARE(::write(fd, state.constData(), static_cast<size_t>(state.size())), ssize_t(state.size()));
            ::close(fd);
        }
        const auto removeBoth = qScopeGuard([&] {
            ::unlink(bad.constData());
            ::unlink(twin.constData());
        });
        frmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QMimeData mime;
        // A file manager sends such a name percent-encoded, so the byte arrives as %FF and the url
        // still holds the difference that the decoded path has lost.
        mime.setUrls({QUrl(QStringLiteral("file://") + QString::fromLatin1(QByteArray(folder + "/bad%FF.st0")))});
        QDragEnterEvent enter(window.rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        // The url is that of a local file, so the drag is accepted; the name is refused after the
        // drop, with a box.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(window.rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        const auto boxes = answeringBoxes([] { QCoreApplication::processEvents(); });
        QCOMPARE(boxes.size(), 1U);
        // The message can show the name only in its decoded form, with U+FFFD in place of the
        // byte.
        QCOMPARE(boxes[0].text, "Cannot read the save state " + m_dir.path() + QString::fromUtf8("/bad\uFFFD.st0")
                                    + ":\nIts name is not valid UTF-8 text, so Quindrel cannot be sure to open this very "
                                      "file. Rename it to open it.");
        // The twin exists and is a valid state, so an empty path here proves that it was not
        // opened in place of the other file.
        QCOMPARE(window.document().path(), QString());
#endif
    }

    // "quindrel FILE" opens FILE once the window shows, with the dialog's refusals.
    void openingByArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("good") << "ZELDA2.ST0" << "";
        // %1 stands for the folder, which the test fills in. The argument is relative, but the
        // message has to name the full path.
        QTest::newRow("missing") << "NOSUCH.ST0" << "Cannot read the save state %1/NOSUCH.ST0:\nThe file does not exist.";
        QTest::newRow("too short") << "SHORT.ST0"
                                   << "Cannot read the save state %1/SHORT.ST0:\nIt holds 5 bytes, too few for a "
                                      "Zelda 2 save state (at least 10135): it is cut short, or no save state. "
                                      "Save the state again in the emulator, or choose another file.";
    }

    void openingByArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, refusal);
        QVERIFY(writeFile(m_path, withBytes(patternedSaveState(), {{StabOffset, 0x10}})));
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("SHORT.ST0")), "short"));
        // The working folder belongs to the whole process, so the guard puts it back for the tests
        // that follow, even after a failure.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path())); // the argument is relative to the working folder
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        frmMain window;
        window.show();
        window.openFile(argument);
        const auto boxes = answeringBoxes([] { QCoreApplication::processEvents(); });
        if (refusal.isEmpty()) {
            QCOMPARE(boxes.size(), 0U);
            // The document's path is the full one although the argument was relative, so a later
            // change of the working folder cannot make Save write elsewhere.
            QCOMPARE(window.document().path(), m_path);
            QVERIFY(checked(window, "mnuDownwardStab"));
        } else {
            QCOMPARE(boxes.size(), 1U);
            QCOMPARE(boxes[0].text, QDir::toNativeSeparators(refusal.arg(m_dir.path())));
            QCOMPARE(window.document().path(), QString());
        }
    }

    void helpAndVersionOnTheCommandLine()
    {
        QProcess program;
        // The environment is the test's own with one variable added, built in a lambda that is
        // called on the spot. The offscreen platform lets the program start on a machine without a
        // display.
        program.setProcessEnvironment([] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            return environment;
        }());
        program.start(QStringLiteral(QUINDREL_PROGRAM), {QStringLiteral("--version")});
        // False after 10 s, and also when the program could not be started, so a wrong path fails
        // here and not in the comparison of the output.
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
#ifdef Q_OS_WIN
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Quindrel 1.0\r\n")); // a console's line end
#else
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Quindrel 1.0\n"));
#endif
        program.start(QStringLiteral(QUINDREL_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        QVERIFY2(help.contains("[options] [file]") && help.contains("A save state or battery save to open."), help);
    }

    // The menus' popups and the message boxes take the windows' font; a box is as wide as its title
    // needs; the title picture is drawn also at twice its size, pixel for pixel.
    void fontsWidthsAndPictures()
    {
        frmMain window;
        window.show();
        // A menu's popup is a window of its own, and by default Qt does not hand a parent's font
        // down to a child window. The popups therefore have to be checked apart from the main
        // window.
        for (const char *name : {"mnuFile", "mnuFile_Editors", "mnuHelp"}) {
            const QFont font = control<QMenu>(&window, name)->font();
            QCOMPARE(font.family(), QStringLiteral("Arial"));
            QCOMPARE(font.pointSizeF(), 8.25);
        }
        // The box is looked at as it is shown, whichever timer of the event loop comes first.
        class BoxWatcher final : public QObject
        {
        public:
            bool seen = false;
            QString family;
            bool wideEnough = false;
            bool eventFilter(QObject *object, QEvent *event) override
            {
                auto *box = qobject_cast<QMessageBox *>(object);
                // The Show event comes when the box has its title, text and font but before it can
                // be answered and closed, so its size can still be measured.
                if (box && event->type() == QEvent::Show) {
                    seen = true;
                    family = box->font().family();
                    // A box sizes itself by its text and may cut a longer title. The 100 pixels
                    // leave room for what the title bar holds besides the title.
                    wideEnough = box->sizeHint().width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100;
                }
                // False passes the event on, so watching does not change how the box behaves.
                return false;
            }
        } watcher;
        // The box does not exist yet, so the filter cannot be put on it. On the application it
        // sees the events of all objects, and the cast above picks out the message boxes.
        qApp->installEventFilter(&watcher);
        const auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuHelp", "mnuHelp_About")); });
        qApp->removeEventFilter(&watcher);
        QCOMPARE(boxes.size(), 1U);
        // Without this check, a filter that never met a box would show up only as a wrong font.
        QVERIFY(watcher.seen);
        QCOMPARE(watcher.family, QStringLiteral("Arial"));
        QVERIFY(watcher.wideEnough);

        const QImage title(QStringLiteral(":/images/title.gif"));
        const QImage twice(QStringLiteral(":/images/title@2x.gif"));
        QCOMPARE(title.size(), QSize(256, 224));
        // 512 by 448 is twice 256 by 224 in both directions. Qt takes a file with @2x in its name
        // as the version for screens with two pixels to the point.
        QCOMPARE(twice.size(), QSize(512, 448));
    }

    void helpBox()
    {
        frmMain window;
        const auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuHelp", "mnuHelp_Help")); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Information);
        QCOMPARE(boxes[0].title, QStringLiteral("Help"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Ok);
        // The text is compared character by character, so its spelling, the double spaces and the
        // \r\n line ends all count.
        QCOMPARE(boxes[0].text,
                 QStringLiteral("I did'nt include any help (what I surprise).  This program is simple enough to use.  "
                                "Be sure to know its for NESticle saves though!\r\n\r\n"
                                "Please report any bugs to tolvash@example.net.\r\n\r\n"
                                "Quindrel opens the save states of NESticle, FCEUX, Mednafen, Nestopia, Mesen2 and "
                                "RetroArch (its Nestopia and FCEUmm cores, also in EmulatorJS), and the game's own "
                                "battery save (.sav, .srm), whichever emulator wrote it."));
    }

    void aboutBox()
    {
        frmMain window;
        const auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(&window, "mnuHelp", "mnuHelp_About")); });
        QCOMPARE(boxes.size(), 1U);
        // Unlike the Help box, this one has no icon.
        QCOMPARE(boxes[0].icon, QMessageBox::NoIcon);
        QCOMPARE(boxes[0].title, QStringLiteral("About Quindrel"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Ok);
        // The space at the start and the empty lines at the end belong to the text as well.
        QCOMPARE(boxes[0].text, QStringLiteral(" Quindrel v.1\r\n\r\n\r\nQuindrel v.1 is\r\na Save State Editor\r\n"
                                               "for NESticle Save\r\nStates.  I coded it\r\nin about 2 hours, so\r\n"
                                               "if you find any bugs\r\nlet me know.\r\n\r\n"
                                               "tolvash@example.net\r\n\r\n\r\n"));
    }

    void exitEndsAtOnce()
    {
        // The window is made on the heap and deleted by hand, after the event loop has ended and
        // the checks are done.
        auto *window = new frmMain;
        window->show();
        bool closeHandled = false;
        // The test object watches the window through its own eventFilter(), which turns a Close
        // event into the signal closeSeen().
        window->installEventFilter(this);
        connect(this, &tst_MainWindow::closeSeen, this, [&] { closeHandled = true; });
        // Exit has to be chosen while the event loop is running: asking the application to quit
        // before exec() has no effect, and exec() would then not return. The timer of 0 ms fires
        // as soon as the loop starts.
        QTimer::singleShot(0, window, [&] { QVERIFY(chooseFromMenu(window, "mnuFile", "mnuFile_Exit")); });
        QCOMPARE(QApplication::exec(), 0);
        // The program ended without the window getting a Close event, so Exit does not work by
        // closing the window.
        QVERIFY(!closeHandled);
        delete window;
    }

signals:
    void closeSeen();

protected:
    // It reports a Close event but does not hold it back: the base class returns false, and the
    // window gets the event as usual. Only exitEndsAtOnce() installs this filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            emit closeSeen();
        return QObject::eventFilter(watched, event);
    }
};

// QTEST_MAIN supplies main() with the application object that the windows need. The .moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
