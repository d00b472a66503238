// Where Windows differs: another program holding the file, the read-only attribute, paths longer
// than MAX_PATH, the names Windows keeps for devices, the drive letters of the open dialog, and
// the backups in the local application data folder. Built for Windows only; the suite starts
// itself again as the "other program" (--hold, --open).

#include "app/frmmain.h"
#include "app/frmopendialog.h"
#include "savestate/system/backups.h"
#include "savestate/document/quindrel.h"
#include "savestate/document/savestatefile.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <cstdio>
#include <memory>

#include <windows.h>

using namespace TestSupport;
using Quindrel::SaveStateError;
using Quindrel::SaveStateFile;

namespace {

constexpr qint64 StabOffset = 0x2796;

const QString HeldReason = QStringLiteral("Another program has it open and lets no other program change it (an "
                                          "emulator running the game?). Close it there, then try again.");
const QString ReadOnlyReason = QStringLiteral("It is marked read-only: clear Read-only in its Properties to change it.");

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The other program: holds the file open for writing, as an emulator does while it writes a
// state, until its input closes.
int holdForWriting(const QString &path)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    std::puts("held");
    std::fflush(stdout);
    (void)std::getchar();
    CloseHandle(file);
    return 0;
}

// The other program opens the file for reading or writing, letting others do anything: 0, or
// Windows' error.
int openAs(const QString &how, const QString &path)
{
    const DWORD access = how == QLatin1String("write") ? GENERIC_WRITE : GENERIC_READ;
    const HANDLE file = CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    CloseHandle(file);
    return 0;
}

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    [[nodiscard]] QString copyOf(const QString &fixture, const QString &name) const
    {
        const QString path = m_dir->filePath(name);
        return copyFixture(fixture, path) ? path : QString();
    }

    [[nodiscard]] QStringList folderEntries(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tst_windows-XXXXXX"));
        QVERIFY(m_dir->isValid());
        Quindrel::SaveStateSlot = 0;
        Quindrel::Backups::startNewRun();
    }

    void cleanup()
    {
        Quindrel::SaveStatePath.clear();
        m_dir.reset();
    }

    // An emulator holding the state open for writing: Quindrel may read it, and says why it
    // cannot save; once the emulator lets go, the save goes through.
    void heldForWritingByAnotherProgram()
    {
        const QString path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        const QByteArray original = patternedSaveState();
        QVERIFY(writeFile(path, original));
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(0x0796, quint8(original.at(StabOffset))); // the run's backup copy, made first

        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), path});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));
        const auto release = qScopeGuard([&] {
            other.closeWriteChannel();
            other.waitForFinished(10000);
        });

        QCOMPARE(Quindrel::ReadByte(0x0796), byteAt(original, StabOffset));
        try {
            Quindrel::WriteByte(0x0796, 1.0);
            QFAIL("written while another program held the file");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot write to the save state %1:\n%2")
                                          .arg(QDir::toNativeSeparators(path), HeldReason));
        }
        QCOMPARE(readFile(path), original);

        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
        Quindrel::WriteByte(0x0796, 1.0);
        QCOMPARE(readFile(path), withBytes(original, {{StabOffset, 1}}));
    }

    // While Quindrel has the file open to write it, another program may read it, not write it.
    void othersMayReadWhileQuindrelWrites()
    {
        const QString path = copyOf(QStringLiteral("emulator-states/fceux-2.6.5_hotkey.fc3"), QStringLiteral("zelda.fc3"));
        QVERIFY(!path.isEmpty());
        const SaveStateFile state(path, 0, SaveStateFile::Access::Write);
        for (const auto &[how, expected] : {std::pair{"read", 0}, std::pair{"write", int(ERROR_SHARING_VIOLATION)}}) {
            QProcess other;
            other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), QLatin1String(how), path});
            QVERIFY(other.waitForFinished(10000));
            QCOMPARE(other.exitCode(), expected);
        }
    }

    // The read-only attribute: the file is read, and a save says what stops it and changes
    // nothing, in place or as a new copy.
    void readOnlyAttribute_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::newRow("in place") << "" << "ZELDA2.ST0";
        QTest::newRow("a new copy (FCEUX, zlib)") << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.fc3";
    }

    void readOnlyAttribute()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        const QString path = fixture.isEmpty() ? m_dir->filePath(name) : copyOf(fixture, name);
        if (fixture.isEmpty())
            QVERIFY(writeFile(path, patternedSaveState()));
        QVERIFY(!path.isEmpty());
        const QByteArray before = readFile(path);
        QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
        const auto writable = qScopeGuard([&] { SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL); });
        Quindrel::SaveStatePath = path;
        const quint8 stab = Quindrel::ReadByte(0x0796);
        try {
            Quindrel::WriteByte(0x0796, stab ^ 1);
            QFAIL("a read-only file was written");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot write to the save state %1:\n%2")
                                          .arg(QDir::toNativeSeparators(path), ReadOnlyReason));
        }
        QCOMPARE(readFile(path), before);
        QCOMPARE(folderEntries(m_dir->path()), QStringList{name});
    }

    // A compressed state written anew keeps the attributes of the old one.
    void newCopyKeepsTheAttributes()
    {
        const QString path = copyOf(QStringLiteral("emulator-states/fceux-2.6.5_hotkey.fc3"), QStringLiteral("zelda.fc3"));
        QVERIFY(!path.isEmpty());
        QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(0x0796, 0x41);
        QCOMPARE(Quindrel::ReadByte(0x0796), quint8(0x41));
        QCOMPARE(GetFileAttributesW(wide(path).c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
                 DWORD(FILE_ATTRIBUTE_HIDDEN));
        QCOMPARE(folderEntries(m_dir->path()), QStringList{"zelda.fc3"});
    }

    // A path longer than MAX_PATH (260) is read and written like any other.
    void pathOverMaxPath_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::newRow("in place") << "" << "ZELDA2.ST0";
        QTest::newRow("a new copy (FCEUX, zlib)") << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.fc3";
    }

    void pathOverMaxPath()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QString folder = m_dir->path();
        while (folder.size() < 280)
            folder += QStringLiteral("/the Adventure of Link, folder of forty");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + name;
        QVERIFY2(path.size() > MAX_PATH, qPrintable(QString::number(path.size())));
        const QByteArray original = fixture.isEmpty() ? patternedSaveState() : readFile(testData(fixture));
        QVERIFY(writeFile(path, original));
        Quindrel::SaveStatePath = path;
        const quint8 stab = Quindrel::ReadByte(0x0796);
        Quindrel::WriteByte(0x0796, stab ^ 0x55);
        QCOMPARE(Quindrel::ReadByte(0x0796), quint8(stab ^ 0x55));
        if (fixture.isEmpty())
            QCOMPARE(readFile(path), withBytes(original, {{StabOffset, quint8(stab ^ 0x55)}}));
        QCOMPARE(folderEntries(folder), QStringList{name});
    }

    // CON, NUL, COM1 and the like name devices in every folder, also with an extension.
    void namesOfDevices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::newRow("NUL") << "NUL" << "NUL";
        QTest::newRow("con.st0") << "con.st0" << "CON";
        QTest::newRow("COM1.sav") << "COM1.sav" << "COM1";
        QTest::newRow("Lpt9.fc0") << "Lpt9.fc0" << "LPT9";
        QTest::newRow("aux with a blank") << "aux .sta" << "AUX";
    }

    void namesOfDevices()
    {
        QFETCH(QString, name);
        QFETCH(QString, device);
        const QString path = m_dir->filePath(name);
        Quindrel::SaveStatePath = path;
        const QString reason = QStringLiteral("Windows keeps the name %1 for a device, so no file can have it.").arg(device);
        for (const auto &[verb, routine] :
             {std::pair{"Cannot read the save state", std::function<void()>([] { (void)Quindrel::ReadByte(0x0796); })},
              std::pair{"Cannot write to the save state", std::function<void()>([] { Quindrel::WriteByte(0x0796, 1.0); })}}) {
            try {
                routine();
                QFAIL("a device was taken for a save state");
            } catch (const SaveStateError &error) {
                QCOMPARE(error.message(),
                         QStringLiteral("%1 %2:\n%3").arg(QLatin1String(verb), QDir::toNativeSeparators(path), reason));
            }
        }
        QCOMPARE(folderEntries(m_dir->path()), QStringList());
    }

    // The drive list begins with the drive letters, in order, each with its volume label where
    // it has one ("c: [System]"), then the home folder; choosing a drive goes to its root.
    void driveListRows()
    {
        frmMain window;
        QVERIFY(chooseFromMenu(&window, "mnuFile", "mnuFile_Load"));
        auto *dialog = window.findChild<frmOpenDialog *>(QStringLiteral("frmOpenDialog"));
        QVERIFY(dialog);
        auto *drive = control<QComboBox>(dialog, "Drive");
        const QRegularExpression row(QStringLiteral(R"(^([a-z]):( \[.+\])?$)"));
        QStringList letters;
        int c = -1;
        for (int i = 0; i < drive->count(); ++i) {
            const QRegularExpressionMatch match = row.match(drive->itemText(i));
            if (!match.hasMatch()) {
                // After the drives, the home folder, written as Windows writes paths.
                QCOMPARE(drive->itemText(i), "Home (" + QDir::toNativeSeparators(QDir::homePath()) + ")");
                QVERIFY(drive->itemText(i).contains(QLatin1Char('\\')));
                break;
            }
            letters << match.captured(1);
            QCOMPARE(drive->itemData(i).toString(), match.captured(1).toUpper() + QStringLiteral(":/"));
            if (match.captured(1) == QLatin1String("c"))
                c = i;
        }
        QStringList sorted = letters;
        sorted.sort();
        QCOMPARE(letters, sorted);
        QVERIFY2(c >= 0, qPrintable(letters.join(' ')));
        drive->setCurrentIndex(c == 0 ? 1 : 0);
        drive->setCurrentIndex(c);
        QCOMPARE(dialog->dirPath(), QStringLiteral("C:/"));
        QCOMPARE(control<QListWidget>(dialog, "Dir")->item(0)->text(), QStringLiteral("C:\\"));
        dialog->close();
    }

    // The backups go to the user's local application data folder, which Windows keeps apart
    // from the roaming one.
    void backupsInTheLocalApplicationData()
    {
        const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
        QVERIFY(!local.isEmpty());
        const QString backups = local + QStringLiteral("/Quindrel/backups");
        QCOMPARE(Quindrel::Backups::folder(), backups);
        const QString name = QFileInfo(m_dir->path()).fileName() + QStringLiteral(".st0");
        const QString path = m_dir->filePath(name);
        const QByteArray original = patternedSaveState();
        QVERIFY(writeFile(path, original));
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(0x0796, 7.0);
        const QString copies = Quindrel::Backups::folderOf(path);
        QVERIFY2(copies.startsWith(backups + QLatin1Char('/')), qPrintable(copies));
        const auto remove = qScopeGuard([&] { QDir(copies).removeRecursively(); });
        const QStringList names = QDir(copies).entryList(QDir::Files);
        QCOMPARE(names.size(), 1);
        QCOMPARE(readFile(copies + QLatin1Char('/') + names[0]), original);
        QCOMPARE(readFile(path), withBytes(original, {{StabOffset, 7}}));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        const QCoreApplication app(argc, argv);
        return holdForWriting(QCoreApplication::arguments().at(2));
    }
    if (argc == 4 && qstrcmp(argv[1], "--open") == 0) {
        const QCoreApplication app(argc, argv);
        return openAs(QCoreApplication::arguments().at(2), QCoreApplication::arguments().at(3));
    }
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_Windows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows.moc"
