// The open dialog driven through its own lists and buttons: where it starts, which files it
// lists, and what OK, a double-click, Cancel and the close box do to the current save state.

#include "app/drives.h"
#include "app/frmmain.h"
#include "app/frmopendialog.h"
#include "app/savefolders.h"
#include "savestate/document/quindrel.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMenuBar>
#include <QScopeGuard>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace TestSupport;

class tst_OpenDialog : public QObject
{
    Q_OBJECT

private:
    FreshFolder m_dir;
    const QString m_startFolder = m_dir.filePath(QStringLiteral("saves"));
#ifdef Q_OS_WIN
    // The root of the temporary folder: drive C, whose row in the drive list starts "c:".
    static inline const QString Root = QStringLiteral("C:/");
    static inline const QString RootRow = QStringLiteral("C:\\");
    static inline const QString DriveRow = QStringLiteral("c:");
#else
    static inline const QString Root = QStringLiteral("/");
    static inline const QString RootRow = QStringLiteral("/");
    static inline const QString DriveRow = QStringLiteral("/");
#endif

    static QAction *action(const frmMain &window, const char *name)
    {
        return window.findChild<QAction *>(QLatin1String(name));
    }

    // File > Load with the mouse; nothing when the dialog does not show.
    static frmOpenDialog *showDialog(frmMain &window)
    {
        if (!chooseFromMenu(&window, "mnuFile", "mnuFile_Load"))
            return nullptr;
        return window.findChild<frmOpenDialog *>(QStringLiteral("frmOpenDialog"));
    }

    static QStringList files(const frmOpenDialog *dialog)
    {
        QStringList names;
        const QAbstractItemModel *rows = control<QListView>(dialog, "cFile")->model();
        for (int i = 0; i < rows->rowCount(); ++i)
            names << rows->index(i, 0).data().toString();
        return names;
    }

    // The row of the file list that shows name; an invalid index, and a warning, unless just one does.
    static QModelIndex fileRow(const frmOpenDialog *dialog, const QString &name)
    {
        const QAbstractItemModel *rows = control<QListView>(dialog, "cFile")->model();
        const QModelIndexList found = rows->match(rows->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly);
        if (found.size() != 1) {
            qWarning("the file list holds %d items named %s", int(found.size()), qPrintable(name));
            return {};
        }
        return found[0];
    }

    [[nodiscard]] static bool selectFile(const frmOpenDialog *dialog, const QString &name)
    {
        auto *list = control<QListView>(dialog, "cFile");
        const QModelIndex row = fileRow(dialog, name);
        if (!row.isValid())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        return list->selectionModel()->isSelected(row);
    }

    [[nodiscard]] static bool activateFolder(const frmOpenDialog *dialog, const QString &name)
    {
        auto *list = control<QListWidget>(dialog, "Dir");
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchEndsWith);
        if (found.isEmpty()) {
            qWarning("the folder list holds no %s", qPrintable(name));
            return false;
        }
        const QPoint centre = list->visualItemRect(found.last()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        return true;
    }

    static void click(const frmOpenDialog *dialog, const char *button)
    {
        QTest::mouseClick(control<QPushButton>(dialog, button), Qt::LeftButton);
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    void init()
    {
        Quindrel::SaveStatePath.clear();
        // The dialog starts at the working directory: make that a folder of save states. (Out of
        // it first: Windows removes no folder that is a program's working directory.)
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
        QVERIFY(m_dir.renew());
        QVERIFY(QDir().mkpath(m_startFolder + QStringLiteral("/deeper")));
        QVERIFY(QDir().mkpath(m_startFolder + QStringLiteral("/folder.st5")));
        const QByteArray state = withBytes(patternedSaveState(), {{0x2796, 255}});
        for (const char *name : {"zelda2.st0", "ZELDA2.ST1", "Link.St9", "notes.txt", "game.sav", "zelda2.stx", "b.fc3",
                                 "c.FCS", "d.mc5", "e.mcx", "f.NST", "g.state.auto", "h.srm", "i.fc", "j.nsv"})
            QVERIFY(writeFile(m_startFolder + '/' + QLatin1String(name), state));
        QVERIFY(writeFile(m_startFolder + QStringLiteral("/short.st2"), state.left(100)));
        // Named for FCEUX and Mednafen, they must hold those emulators' states to open.
        QVERIFY(writeFile(m_startFolder + QStringLiteral("/c.FCS"), readFile(testData("emulator-states/fceux-2.6.5_lua.fcs"))));
        QVERIFY(writeFile(m_startFolder + QStringLiteral("/d.mc5"), readFile(testData("emulator-states/mednafen-1.29.0_gzip.mc0"))));
        QVERIFY(writeFile(m_startFolder + QStringLiteral("/deeper/inner.st3"), withBytes(state, {{0x2796, 16}})));
        QVERIFY(QDir::setCurrent(m_startFolder));
    }

    // A save state chosen before the dialog opens, outside the dialog's folder.
    [[nodiscard]] bool chooseEarlier(frmMain &window)
    {
        const QString earlier = m_dir.filePath(QStringLiteral("earlier.st0"));
        return writeFile(earlier, patternedSaveState()) && window.useSaveState(earlier, 0, &window);
    }

    void cleanup()
    {
        const QStringList changed = takeEnvironmentChanges();
        QVERIFY2(changed.isEmpty(), qPrintable("not put back: " + changed.join(", ")));
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    void startsAtTheWorkingDirectory()
    {
        frmMain window;
        window.show();
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Zelda 2 Save State"));
        QCOMPARE(dialog->geometry(), QRect(184, 250, 272, 224));
        QVERIFY(dialog->windowFlags() & Qt::Dialog);
        QCOMPARE(dialog->parentWidget(), &window); // a dialog of the main window, kept out of the taskbar
        QCOMPARE(dialog->dirPath(), QDir(m_startFolder).canonicalPath());
        QCOMPARE(dialog->focusWidget()->objectName(), QStringLiteral("OKButton"));

        const QStringList tabOrder{"OKButton", "CancelButton", "Drive", "Dir", "cFile"};
        auto *widget = control<QWidget>(dialog, "OKButton");
        for (const QString &name : tabOrder) {
            QCOMPARE(widget->objectName(), name);
            widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(dialog))
                widget = widget->nextInFocusChain();
        }

        // The drive list holds the root, and its current drive holds the working directory.
        const auto *drive = control<QComboBox>(dialog, "Drive");
        QVERIFY(drive->findText(DriveRow, Qt::MatchStartsWith) >= 0);
        QVERIFY(m_startFolder.startsWith(drive->currentData().toString()));

        // The folder list: the chain from the root to here, then the subfolders.
        const auto *dir = control<QListWidget>(dialog, "Dir");
        QCOMPARE(dir->item(0)->text(), RootRow);
        QCOMPARE(dir->item(dir->count() - 3)->text(), QStringLiteral("saves"));
        QCOMPARE(dir->item(dir->count() - 2)->text(), QStringLiteral("deeper"));
        QCOMPARE(dir->item(dir->count() - 1)->text(), QStringLiteral("folder.st5"));
    }

    // Started in the program's own folder (Windows starts it there from its Start menu), or in a
    // folder that is gone, the dialog starts in the first emulator folder of the drive list, else
    // in the home folder: never in the program's folder, which holds no save state of the player's.
    void startsAwayFromTheProgramsFolder_data()
    {
        QTest::addColumn<QString>("working"); // "program", "PROGRAM" (spelled in capitals) or "gone"
        QTest::addColumn<bool>("fceux");      // whether FCEUX's folder of states is there
        QTest::addColumn<QString>("start");   // below the test's folder; "home": the home folder
        QTest::addColumn<QString>("drive");   // the drive list's row, "<start>" standing for start
        QTest::newRow("program's folder, FCEUX's states") << "program" << true << "fceux/fcs"
                                                           << "FCEUX states (<start>)";
        QTest::newRow("program's folder, no emulator's") << "program" << false << "home" << "Home (<start>)";
        QTest::newRow("program's folder in capitals") << "PROGRAM" << true << "fceux/fcs" << "FCEUX states (<start>)";
        QTest::newRow("gone, FCEUX's states") << "gone" << true << "fceux/fcs" << "FCEUX states (<start>)";
    }

    void startsAwayFromTheProgramsFolder()
    {
        QFETCH(QString, working);
        QFETCH(bool, fceux);
        QFETCH(QString, start);
        QFETCH(QString, drive);
#ifdef Q_OS_WIN
        if (working == "gone")
            QSKIP("POSIX only: Windows cannot remove a program's working folder.");
        const QString home = QDir::homePath(); // Windows takes it from the user's profile, not from HOME
#else
        if (working == "PROGRAM")
            QSKIP("Windows only: names whose case does not matter.");
        const QString home = m_dir.filePath(QStringLiteral("home"));
#endif
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("fceux/fcs"))));
        const ScopedEnvironment environment{{"HOME", m_dir.filePath(QStringLiteral("home"))},
                                            {"APPDATA", m_dir.filePath(QStringLiteral("home"))},
                                            {"XDG_CONFIG_HOME", std::nullopt},
                                            {"XDG_DATA_HOME", std::nullopt},
                                            {"FCEUX_HOME", fceux ? std::optional(m_dir.filePath(QStringLiteral("fceux")))
                                                                 : std::nullopt},
                                            {"MEDNAFEN_HOME", std::nullopt}};
        const auto back = qScopeGuard([this] { QDir::setCurrent(m_startFolder); });
        if (working == "gone") {
            const QString gone = m_dir.filePath(QStringLiteral("gone"));
            QVERIFY(QDir().mkpath(gone));
            QVERIFY(QDir::setCurrent(gone));
            QVERIFY(QDir().rmdir(gone));
        } else {
            const QString program = QCoreApplication::applicationDirPath();
            QVERIFY(QDir::setCurrent(working == "PROGRAM" ? program.toUpper() : program));
        }

        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        const QString expected = start == "home" ? home : m_dir.filePath(start);
        QCOMPARE(dialog->dirPath(), QDir::cleanPath(expected));
        QCOMPARE(control<QComboBox>(dialog, "Drive")->currentText(),
                 QString(drive).replace(QStringLiteral("<start>"), QDir::toNativeSeparators(expected)));
        QVERIFY(!files(dialog).contains(QStringLiteral("zelda2.st0")));
    }

    void listsSaveStatesWhateverTheirCase()
    {
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        // By the names the emulators give: .sta and .st0-.st9, .fc0-.fc9 and .fcs, .mc0-.mc9, .nst,
        // .state, .state1-.state9 and .state.auto, .sav and .srm; not .txt, .mcx, .fc, .nsv or .stx.
        QCOMPARE(files(dialog), QStringList({"b.fc3", "c.FCS", "d.mc5", "f.NST", "g.state.auto", "game.sav", "h.srm",
                                             "Link.St9", "short.st2", "zelda2.st0", "ZELDA2.ST1"}));
    }

    // What a name is decides the list it goes to: a link as what it names, a hidden name, a link
    // to nothing and a pipe in neither.
    void listsTellFilesFromFolders()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: symbolic links and named pipes.");
#else
        const QString here = m_startFolder + QLatin1Char('/');
        QVERIFY(QFile::link(here + QStringLiteral("zelda2.st0"), here + QStringLiteral("linked.st4")));
        QVERIFY(QFile::link(here + QStringLiteral("gone.st6"), here + QStringLiteral("dangling.st6")));
        QVERIFY(QFile::link(here + QStringLiteral("deeper"), here + QStringLiteral("linked-folder")));
        QVERIFY(writeFile(here + QStringLiteral(".hidden.st7"), patternedSaveState()));
        QVERIFY(QDir().mkpath(here + QStringLiteral(".hidden-folder")));
        QCOMPARE(::mkfifo(QFile::encodeName(here + QStringLiteral("pipe.st8")).constData(), 0600), 0);
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        QCOMPARE(files(dialog), QStringList({"b.fc3", "c.FCS", "d.mc5", "f.NST", "g.state.auto", "game.sav", "h.srm",
                                             "Link.St9", "linked.st4", "short.st2", "zelda2.st0", "ZELDA2.ST1"}));
        const auto *dir = control<QListWidget>(dialog, "Dir");
        QStringList folders;
        for (int row = dir->count() - 3; row < dir->count(); ++row)
            folders << dir->item(row)->text();
        QCOMPARE(folders, QStringList({"deeper", "folder.st5", "linked-folder"}));
        QCOMPARE(dir->item(dir->count() - 4)->text(), QStringLiteral("saves"));
#endif
    }

    void okChoosesTheSaveState_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("OK") << false;
        QTest::newRow("double-click") << true;
    }

    void okChoosesTheSaveState()
    {
        QFETCH(bool, doubleClick);
        frmMain window;
        window.show();
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(selectFile(dialog, QStringLiteral("ZELDA2.ST1")));
        if (doubleClick) {
            auto *list = control<QListView>(dialog, "cFile");
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->currentIndex()).center());
        } else {
            click(dialog, "OKButton");
        }

        QCOMPARE(window.document().path(), m_startFolder + QStringLiteral("/ZELDA2.ST1"));
        QVERIFY(window.menuBar()->actions()[1]->isEnabled());
        QVERIFY(action(window, "mnuFile_Save")->isEnabled());
        QVERIFY(action(window, "mnuDownwardStab")->isChecked());
        QVERIFY(action(window, "mnuUpwardStab")->isChecked());
        QTRY_VERIFY(dialog.isNull());
    }

    void folderListOpensFolders()
    {
        frmMain window;
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(activateFolder(dialog, QStringLiteral("deeper")));
        QCOMPARE(files(dialog), QStringList({"inner.st3"}));
        QVERIFY(selectFile(dialog, QStringLiteral("inner.st3")));
        click(dialog, "OKButton");
        QCOMPARE(window.document().path(), m_startFolder + QStringLiteral("/deeper/inner.st3"));
        QVERIFY(action(window, "mnuDownwardStab")->isChecked());
        QVERIFY(!action(window, "mnuUpwardStab")->isChecked());

        // Back up the chain, to the root: the joined path then has a single separator.
        dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(activateFolder(dialog, RootRow));
        QCOMPARE(dialog->dirPath(), Root);
        QVERIFY(!files(dialog).contains(QStringLiteral("inner.st3")));
    }

    // The arrow keys choose the row they make current, also the one row of a folder; Enter opens it.
    void arrowKeysChooseTheRow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("one row, Down") << "deeper" << QList<int>{Qt::Key_Down} << "deeper/inner.st3";
        QTest::newRow("one row, Up") << "deeper" << QList<int>{Qt::Key_Up} << "deeper/inner.st3";
        QTest::newRow("Down twice") << "" << QList<int>{Qt::Key_Down, Qt::Key_Down} << "d.mc5";
        QTest::newRow("Down, Down, Up") << "" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << "c.FCS";
    }

    void arrowKeysChooseTheRow()
    {
        QFETCH(QString, folder);
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        frmMain window;
        window.show();
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (!folder.isEmpty())
            QVERIFY(activateFolder(dialog, folder));
        auto *list = control<QListView>(dialog, "cFile");
        list->setFocus();
        for (const int key : keys)
            QTest::keyClick(list, static_cast<Qt::Key>(key));
        const auto boxes = answeringBoxes([&] { QTest::keyClick(list, Qt::Key_Return); });
        QCOMPARE(boxes.size(), 0U);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(window.document().path(), m_startFolder + '/' + chosen);
    }

    void driveListChangesTheFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: the root drive (Windows' drive letters: tst_windows).");
#else
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        auto *drive = control<QComboBox>(dialog, "Drive");
        const int root = drive->findText(QStringLiteral("/"));
        if (drive->currentIndex() == root) {
            if (drive->count() == 1)
                QSKIP("This machine has a single drive, so the drive list has nothing to change to.");
            drive->setCurrentIndex(root == 0 ? 1 : 0);
        }
        drive->setCurrentIndex(root);
        QCOMPARE(dialog->dirPath(), QStringLiteral("/"));
        QCOMPARE(control<QListWidget>(dialog, "Dir")->item(0)->text(), QStringLiteral("/"));
#endif
    }

    // The drive list offers the home folder and each emulator's folders that exist there.
    void driveListOffersTheEmulatorsFolders()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: HOME and the XDG folders.");
#else
        const QString home = m_dir.filePath(QStringLiteral("home"));
        for (const char *folder : {".fceux/fcs", ".fceux/sav", ".config/retroarch/states", ".local/share/nestopia/save",
                                   ".config/Mesen2/SaveStates"})
            QVERIFY(QDir().mkpath(home + '/' + QLatin1String(folder)));
        const ScopedEnvironment environment{{"HOME", home},
                                            {"XDG_CONFIG_HOME", std::nullopt},
                                            {"XDG_DATA_HOME", std::nullopt},
                                            {"FCEUX_HOME", std::nullopt},
                                            {"MEDNAFEN_HOME", std::nullopt}};

        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        auto *drive = control<QComboBox>(dialog, "Drive");
        QStringList labels;
        for (int i = 0; i < drive->count(); ++i)
            labels << drive->itemText(i);
        const QStringList expected{"Home (" + home + ")", "FCEUX states (" + home + "/.fceux/fcs)",
                                   "FCEUX battery saves (" + home + "/.fceux/sav)",
                                   "Nestopia battery saves (" + home + "/.local/share/nestopia/save)",
                                   "RetroArch states (" + home + "/.config/retroarch/states)",
                                   "Mesen2 states (" + home + "/.config/Mesen2/SaveStates)"};
        QCOMPARE(labels.mid(labels.indexOf(expected.first())), expected);
        QCOMPARE(labels.first(), QStringLiteral("/"));

        drive->setCurrentIndex(static_cast<int>(labels.indexOf(expected[4])));
        QCOMPARE(dialog->dirPath(), home + "/.config/retroarch/states");
#endif
    }

    void mountTableIsReadWithoutAskingTheVolumes()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: Windows has drive letters, not a mount table (tst_windows checks them).");
#else
        const QString table = m_dir.filePath(QStringLiteral("mounts"));
        QVERIFY(writeFile(table, "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n"
                                 "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\nserver:/x /mnt/nfs nfs rw 0 0\n"));
        QCOMPARE(mountPoints(table), QStringList({"/", "/media/My Stick"}));
#endif
    }

    // A long name is cut in its middle, its ending kept, and its tool tip holds all of it.
    void longNamesCanBeRead()
    {
        const QString name = QStringLiteral("The Adventure of Link, second quest, before the Great Palace.st0");
        QVERIFY(writeFile(m_startFolder + '/' + name, patternedSaveState()));
        const auto remove = qScopeGuard([&] { QFile::remove(m_startFolder + '/' + name); });
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        auto *list = control<QListView>(dialog, "cFile");
        const QModelIndex found = fileRow(dialog, name);
        QVERIFY(found.isValid());
        QCOMPARE(found.data(Qt::ToolTipRole).toString(), name);
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto *folders = control<QListWidget>(dialog, "Dir");
        QCOMPARE(folders->item(folders->count() - 3)->toolTip(), QDir::toNativeSeparators(m_startFolder));
    }

    // A working folder deleted before File > Load, and no emulator folder: the dialog starts at
    // the home folder.
    void deletedWorkingFolderStartsAtHome()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: Windows cannot remove a program's working folder.");
#else
        // A home folder without emulator folders, whose folders come first.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
        const ScopedEnvironment environment{{"HOME", m_dir.filePath(QStringLiteral("home"))},
                                            {"XDG_CONFIG_HOME", std::nullopt},
                                            {"XDG_DATA_HOME", std::nullopt},
                                            {"FCEUX_HOME", std::nullopt},
                                            {"MEDNAFEN_HOME", std::nullopt}};
        const QString gone = m_dir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(gone));
        QVERIFY(QDir::setCurrent(gone));
        QVERIFY(QDir().rmdir(gone));
        const auto back = qScopeGuard([this] { QDir::setCurrent(m_startFolder); });
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->dirPath(), QDir::cleanPath(QDir::homePath()));
        QVERIFY(control<QListWidget>(dialog, "Dir")->count() < 64);
#endif
    }

    void unreadableFolderSaysSo()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: permission bits.");
#else
        SKIP_AS_ROOT();
        const QString locked = m_startFolder + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner));
        const auto unlock = qScopeGuard([&] {
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QDir().rmdir(locked);
        });
        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(activateFolder(dialog, QStringLiteral("locked")));
        QCOMPARE(files(dialog), QStringList{"(This folder cannot be read.)"});
        QCOMPARE(control<QListView>(dialog, "cFile")->model()->index(0, 0).flags(), Qt::NoItemFlags);
#endif
    }

    // Folders and names as players have them; the bytes land in the file that was chosen.
    void pathsPlayersHave_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("spaces") << "My Saves" << "Zelda 2 (USA).st0";
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("Sauvegardes été") << "ZELDA2.ST0";
        QTest::newRow("upper-case ending") << "UPPER" << "ZELDA2.ST9";
        QTest::newRow("symbolic link") << "linked" << "link.st4";
    }

    void pathsPlayersHave()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        const QString dir = m_startFolder + '/' + folder;
        QVERIFY(QDir().mkpath(dir));
        QString target = dir + '/' + file;
        const QByteArray state = withBytes(patternedSaveState(), {{0x2796, 20}});
        if (file == "link.st4") {
#ifdef Q_OS_WIN
            QSKIP("POSIX only: QFile::link makes a shortcut on Windows, not a link.");
#endif
            target = m_dir.filePath(QStringLiteral("target.bin"));
            QVERIFY(QFile::link(target, dir + '/' + file));
        }
        QVERIFY(writeFile(target, state));

        frmMain window;
        frmOpenDialog *dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(activateFolder(dialog, folder));
        QCOMPARE(files(dialog), QStringList{file});
        QVERIFY(selectFile(dialog, file));
        click(dialog, "OKButton");
        QCOMPARE(window.document().path(), dir + '/' + file);
        QVERIFY(action(window, "mnuDownwardStab")->isChecked());

        QVERIFY(action(window, "mnuUpwardStab")->isChecked()); // 20 holds both stabs
        QVERIFY(chooseFromMenu(&window, "mnuFile_Editors", "mnuUpwardStab"));
        QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Save"));
        QCOMPARE(readFile(target), withBytes(state, {{0x2796, 16}}));
    }

    void refusedChoiceKeepsTheDialog_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing selected") << QString() << "Choose a save state in the list of files.";
        QTest::newRow("too short") << "short.st2"
                                   << "Cannot read the save state " + QDir::toNativeSeparators(m_startFolder + "/short.st2")
                                          + ":\nIt holds 100 bytes, too few for a Zelda 2 save state "
                                            "(at least 10135): it is cut short, or no save state. "
                                            "Save the state again in the emulator, or choose another file.";
    }

    void refusedChoiceKeepsTheDialog()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        frmMain window;
        QVERIFY(chooseEarlier(window));
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        if (!file.isEmpty())
            QVERIFY(selectFile(dialog, file));
        const QByteArray before = readFile(m_startFolder + QStringLiteral("/short.st2"));

        const auto boxes = answeringBoxes([&] { click(dialog, "OKButton"); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].text, reason);
        QCoreApplication::processEvents();
        QVERIFY(!dialog.isNull());
        QCOMPARE(window.document().path(), m_dir.filePath(QStringLiteral("earlier.st0")));
        QCOMPARE(readFile(m_startFolder + QStringLiteral("/short.st2")), before);
    }

    void cancelForgetsTheSaveState()
    {
        frmMain window;
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(selectFile(dialog, QStringLiteral("zelda2.st0")));
        click(dialog, "OKButton");
        QTRY_VERIFY(dialog.isNull());

        dialog = showDialog(window);

        QVERIFY(dialog);
        click(dialog, "CancelButton");
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(window.document().path(), QString());
        QVERIFY(window.menuBar()->actions()[1]->isEnabled());
        QVERIFY(action(window, "mnuFile_Save")->isEnabled());
        QVERIFY(action(window, "mnuUpwardStab")->isChecked());
    }

    void closeBoxChangesNothing()
    {
        frmMain window;
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(selectFile(dialog, QStringLiteral("ZELDA2.ST1")));
        dialog->close();
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(window.document().path(), QString());
        QVERIFY(!window.menuBar()->actions()[1]->isEnabled());
    }

    void loadWhileOpenBringsTheSameDialog()
    {
        frmMain window;
        frmOpenDialog *first = showDialog(window);
        QVERIFY(first);
        QVERIFY(activateFolder(first, QStringLiteral("deeper")));
        QCOMPARE(showDialog(window), first);
        QCOMPARE(window.findChildren<frmOpenDialog *>().size(), 1);
        QCOMPARE(first->dirPath(), QDir(m_startFolder).canonicalPath() + QStringLiteral("/deeper"));
    }

    // Enter presses the focused button and takes the selected file of the list as OK does; Enter
    // elsewhere and Esc press nothing.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("closes");
        QTest::newRow("OK") << "OKButton" << "zelda2.st0" << true;
        QTest::newRow("Cancel") << "CancelButton" << "" << true;
        QTest::newRow("file list") << "cFile" << "zelda2.st0" << true;
        QTest::newRow("folder list") << "Dir" << "../earlier.st0" << false;
        QTest::newRow("drive list") << "Drive" << "../earlier.st0" << false;
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, focus);
        QFETCH(QString, chosen);
        QFETCH(bool, closes);
        frmMain window;
        window.show();
        QVERIFY(chooseEarlier(window));
        QPointer<frmOpenDialog> dialog = showDialog(window);
        QVERIFY(dialog);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QVERIFY(selectFile(dialog, QStringLiteral("zelda2.st0")));
        control<QWidget>(dialog, qPrintable(focus))->setFocus();
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (closes)
            QTRY_VERIFY(dialog.isNull());
        else
            QVERIFY(!dialog.isNull());
        QCOMPARE(window.document().path(), chosen.isEmpty() ? chosen : QDir::cleanPath(m_startFolder + '/' + chosen));
        if (!dialog.isNull()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();
            QVERIFY(!dialog.isNull());
            dialog->close();
        }
    }
};

QTEST_MAIN(tst_OpenDialog)
#include "tst_opendialog.moc"
