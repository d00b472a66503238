// What a save leaves of the file besides its new bytes: its links, owner, mode, ACL and attributes,
// its backups, its length; and what it refuses: a file changed meanwhile, one larger than any save
// state. Saves that must run in a process of their own (an interposer loaded, a signal sent, another
// user) run the saver; the others run here.

#include "savestate/system/backups.h"
#include "savestate/system/process.h"
#include "savestate/document/quindrel.h"
#include "savestate/document/savestatedocument.h"
#include "savestate/document/savestatefile.h"
#include "tests/support/testsupport.h"
#include "tests/support/zlibstreams.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace TestSupport;
using Quindrel::SaveStateError;
using Quindrel::SaveStateFile;

namespace {

// Where CPU RAM $0000 lies: in a Mednafen state's data, in a NESticle state.
constexpr qsizetype MednafenRam = 0x2A182;
constexpr qsizetype NesticleRam = 0x2000;
constexpr std::uint16_t KeysAddress = 0x0793;

// What the system keeps about a file besides its bytes.
struct Kept
{
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    std::map<QByteArray, QByteArray> attributes; // ACLs among them
    bool operator==(const Kept &) const = default;
};

Kept keptOf(const QString &path)
{
    Kept kept;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return kept;
    kept = {info.st_mode, info.st_uid, info.st_gid, info.st_nlink, {}};
    std::array<char, 4096> names{};
    const ssize_t size = ::listxattr(native.constData(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        std::array<char, 4096> value{};
        const ssize_t got = ::getxattr(native.constData(), names.data() + at, value.data(), value.size());
        kept.attributes[QByteArray(names.data() + at)] = QByteArray(value.data(), got > 0 ? got : 0);
    }
    return kept;
}

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The saver's end: its exit code or the signal that ended it, and what it printed.
struct Ended
{
    int code = -1;
    int signal = 0;
    QString output;
};

// The saver, started with environment added to this process's; its standard output in a pipe.
class Saver
{
public:
    Saver(const QStringList &arguments, const QStringList &environment)
    {
        if (::pipe(m_pipe.data()) != 0)
            return;
        std::vector<QByteArray> strings{QByteArrayLiteral(QUINDREL_SAVER)};
        for (const QString &argument : arguments)
            strings.push_back(QFile::encodeName(argument));
        const std::size_t argumentCount = strings.size();
        // This process's variables but those that environment sets anew.
        QByteArrayList names;
        for (const QString &variable : environment)
            names.append(variable.toUtf8().split('=').constFirst() + '=');
        for (char **variable = environ; *variable; ++variable) {
            const QByteArray entry(*variable);
            if (std::none_of(names.cbegin(), names.cend(), [&](const QByteArray &name) { return entry.startsWith(name); }))
                strings.push_back(entry);
        }
        for (const QString &variable : environment)
            strings.push_back(variable.toUtf8());
        std::vector<char *> argv;
        std::vector<char *> envp;
        for (std::size_t i = 0; i < strings.size(); ++i)
            (i < argumentCount ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(m_pipe[1], STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(m_pipe[1]);
    }
    Saver(const Saver &) = delete;
    Saver &operator=(const Saver &) = delete;
    Saver(Saver &&) = delete;
    Saver &operator=(Saver &&) = delete;
    ~Saver()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_pipe[0]);
    }

    [[nodiscard]] pid_t pid() const { return m_pid; }

    /// Whether it has ended, leaving its end to wait().
    [[nodiscard]] bool hasEnded() const
    {
        siginfo_t info{};
        return m_pid > 0 && ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
               && info.si_pid == m_pid;
    }

    /// Whether it has stopped itself (QUINDREL_SAVER_READS_FIRST), within 10 s.
    [[nodiscard]] bool waitStopped() const
    {
        int status = 0;
        for (int tries = 0; tries < 1000 && m_pid > 0; ++tries) {
            const pid_t done = ::waitpid(m_pid, &status, WUNTRACED | WNOHANG);
            if (done == m_pid)
                return WIFSTOPPED(status);
            ::usleep(10000);
        }
        return false;
    }

    /// Its end, within seconds (20 unless told); a saver still running then is killed (code -1).
    Ended wait(int seconds = 20)
    {
        Ended ended;
        int status = 0;
        for (int tries = 0; tries < seconds * 100 && m_pid > 0; ++tries) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_ended = true;
                ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                break;
            }
            ::usleep(10000);
        }
        std::array<char, 4096> text{};
        const ssize_t got = m_ended ? ::read(m_pipe[0], text.data(), text.size()) : 0;
        ended.output = QString::fromUtf8(text.data(), got > 0 ? got : 0);
        return ended;
    }

private:
    std::array<int, 2> m_pipe{-1, -1};
    pid_t m_pid = -1;
    bool m_ended = false;
};

// Another program's save of bytes into the file at path, in place, its times then set to those of
// info: as a file system that keeps whole seconds shows a save in the second of info.
bool saveInPlaceAtTimes(const QString &path, const QByteArray &bytes, const struct stat &info)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), 0) == 0;
}

// A Mednafen state's RAM as the file holds it, gzip undone without the core's code.
QByteArray mednafenData(const QString &path)
{
    return Zlib::unpack(readFile(path), Zlib::GzipWindow);
}

} // namespace

class tst_Integrity : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_saves; // the save states, the only files the interposer watches
    QString m_data;  // the user's data folder, with the backups
    QByteArray m_oldDataHome;

    [[nodiscard]] QString copyOf(const QString &fixture, const QString &as)
    {
        const QString path = m_saves + QLatin1Char('/') + as;
        return copyFixture(fixture, path) ? path : QString();
    }

    [[nodiscard]] QStringList savesFolder() const
    {
        return QDir(m_saves).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    [[nodiscard]] QString log() const { return m_dir->filePath(QStringLiteral("calls.log")); }

    // The saver's environment: the interposer loaded and watching the save states, plus extra.
    [[nodiscard]] QStringList recorded(const QStringList &extra = {}) const
    {
        // (Under the sanitizers, the interposer comes before their runtime.)
        return QStringList{QStringLiteral("LD_PRELOAD=" QUINDREL_RECORDER), "QUINDREL_RECORD=" + log(),
                           "QUINDREL_RECORD_MATCH=" + m_saves, "XDG_DATA_HOME=" + m_data,
                           QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")}
               + extra;
    }

    // The calls that the interposer recorded, with the temporary file's random part as XXXXXX.
    [[nodiscard]] QStringList calls() const
    {
        QString text = QString::fromUtf8(readFile(log()));
        text.replace(QRegularExpression(QStringLiteral("\\.quindrel-[A-Za-z0-9]{6}")), QStringLiteral(".quindrel-XXXXXX"));
        text.replace(m_saves, QStringLiteral("SAVES"));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_saves = m_dir->filePath(QStringLiteral("saves"));
        m_data = m_dir->filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(m_saves));
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
        Quindrel::Backups::startNewRun();
    }

    void cleanup()
    {
        qputenv("XDG_DATA_HOME", m_oldDataHome);
        QFile::setPermissions(m_saves, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
    }

    // A compressed state is written anew and put in place of the old, unless that would lose what
    // the file had: then the new bytes go into the file itself. Either way its other names, owner,
    // group, mode, ACL and extended attributes stay, and a link stays a link.
    void replaceKeepsWhatTheFileHad_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("mode rw-r-----") << "mode" << false;
        QTest::newRow("second name (hard link)") << "hardlink" << true;
        // 178,107 bytes, which the new encoding makes far shorter: nothing of the old may stay after it.
        QTest::newRow("second name, stored uncompressed") << "hardlink-stored" << true;
        QTest::newRow("folder with a default ACL, file with none") << "defaultacl" << false;
        QTest::newRow("opened through a symbolic link") << "symlink" << false;
        QTest::newRow("extended attribute and ACL") << "attributes" << false;
        QTest::newRow("owner that the system keeps") << "owner" << true;
    }

    void replaceKeepsWhatTheFileHad()
    {
        QFETCH(QString, setting);
        QFETCH(bool, inPlace);
        const QString path = copyOf(QStringLiteral("emulator-states/mednafen-1.29.0_gzip.mc0"), QStringLiteral("zelda.mc0"));
        QVERIFY(!path.isEmpty());
        QString opened = path;
        QStringList environment = recorded();
        if (setting == "mode") {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        } else if (setting.startsWith(QLatin1String("hardlink"))) {
            if (setting == "hardlink-stored") {
                const QByteArray raw = readFile(testData(QStringLiteral("emulator-states/mednafen-1.29.0_raw.mc0")));
                QVERIFY(writeFile(path, Zlib::pack(raw, Zlib::GzipWindow, 0)));
                QCOMPARE(QFileInfo(path).size(), qint64{178107});
            }
            QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(m_saves + "/other.mc0").constData()), 0);
        } else if (setting == "defaultacl") {
            if (QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-d"), QStringLiteral("-m"),
                                                               QStringLiteral("u:65533:r"), m_saves}) != 0)
                QSKIP("This file system keeps no ACLs.");
            QVERIFY(!keptOf(path).attributes.contains("system.posix_acl_access"));
        } else if (setting == "symlink") {
            opened = m_saves + QStringLiteral("/link.mc0");
            QVERIFY(QFile::link(QStringLiteral("zelda.mc0"), opened));
        } else if (setting == "attributes") {
            const QByteArray native = QFile::encodeName(path);
            if (::setxattr(native.constData(), "user.quindrel", "kept", 4, 0) != 0)
                QSKIP("This file system keeps no extended attributes of users.");
            if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
                QSKIP("setfacl is not installed (Debian: acl).");
            QCOMPARE(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:65533:r"), path}), 0);
            QVERIFY(keptOf(path).attributes.contains("system.posix_acl_access"));
        } else {
            environment << QStringLiteral("QUINDREL_REFUSE_FCHOWN=1");
        }
        const Kept before = keptOf(path);
        const ino_t inode = inodeOf(path);
        QByteArray expected = mednafenData(path);
        QVERIFY(!expected.isEmpty());
        expected[MednafenRam + KeysAddress] = 6;

        Saver saver({opened, QStringLiteral("0793"), QStringLiteral("6")}, environment);
        const Ended ended = saver.wait();
        QCOMPARE(ended.output, QStringLiteral("saved"));
        QCOMPARE(mednafenData(path), expected);
        QCOMPARE(keptOf(path), before);
        QCOMPARE(inodeOf(path) == inode, inPlace);
        if (setting.startsWith(QLatin1String("hardlink")))
            QCOMPARE(readFile(m_saves + "/other.mc0"), readFile(path));
        if (setting == "symlink")
            QCOMPARE(QFileInfo(opened).symLinkTarget(), path);
        QStringList expectedFolder{QStringLiteral("zelda.mc0")};
        if (setting.startsWith(QLatin1String("hardlink")))
            expectedFolder.prepend(QStringLiteral("other.mc0"));
        if (setting == "symlink")
            expectedFolder.prepend(QStringLiteral("link.mc0"));
        QCOMPARE(savesFolder(), expectedFolder);
    }

    // The new file gets the old one's owner, group and mode, and reaches the disk, before it takes
    // the old one's place; then the folder that records the new name.
    void replaceSyncsBeforeItRenames()
    {
        const QString path = copyOf(QStringLiteral("emulator-states/fceux-2.6.5_hotkey.fc3"), QStringLiteral("zelda.fc3"));
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const Kept before = keptOf(path);
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, recorded());
        QCOMPARE(saver.wait().output, QStringLiteral("saved"));
        const QString temporary = QStringLiteral("SAVES/.zelda.fc3.quindrel-XXXXXX");
        QCOMPARE(calls(), QStringList({
                              QStringLiteral("fchown %1 %2 %3").arg(temporary).arg(before.owner).arg(before.group),
                              QStringLiteral("fchmod %1 0640").arg(temporary),
                              QStringLiteral("pwrite %1").arg(temporary),
                              QStringLiteral("fsync %1").arg(temporary),
                              QStringLiteral("rename %1 SAVES/zelda.fc3").arg(temporary),
                              QStringLiteral("fsync SAVES"),
                          }));
    }

    // A backup copy reaches the disk whole, under a temporary name, before it takes its own name
    // and counts as a copy.
    void backupSyncedBeforeItCounts()
    {
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        QStringList environment = recorded();
        environment.replaceInStrings(QRegularExpression(QStringLiteral("^QUINDREL_RECORD_MATCH=.*$")),
                                     "QUINDREL_RECORD_MATCH=" + m_data);
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, environment);
        QCOMPARE(saver.wait().output, QStringLiteral("saved"));
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(copies[0].path), patternedSaveState());
        const QString name = QFileInfo(copies[0].path).fileName();
        QStringList seen = calls();
        seen.replaceInStrings(Quindrel::Backups::folderOf(path), QStringLiteral("COPIES"));
        seen.replaceInStrings(name, QStringLiteral("NAME"));
        QCOMPARE(seen, QStringList({
                           QStringLiteral("pwrite COPIES/.NAME.quindrel-XXXXXX"),
                           QStringLiteral("fsync COPIES/.NAME.quindrel-XXXXXX"),
                           QStringLiteral("link COPIES/.NAME.quindrel-XXXXXX COPIES/NAME"),
                       }));
    }

    // An emulator that cuts the file short in the moment before a stored field is written keeps
    // it so: nothing is written past the new end, and the player is told. Also where the program
    // set a SIGBUS handler of its own after an earlier save, and where the new end lies in the
    // page of the field, which a store passes without a fault: then the field's byte must not
    // wait there for the file to grow again, on ext4 as in memory (tmpfs).
    void cutWhileWritingInPlaceIsNotLengthened_data()
    {
        QTest::addColumn<QString>("fixture"); // empty: a NESticle state of 12,000 bytes
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cutTo");
        QTest::addColumn<bool>("inMemory");
        QTest::addColumn<QStringList>("faults");
        const QString fcs = QStringLiteral("emulator-states/fceux-2.6.5_lua.fcs");
        QTest::newRow("the first save") << fcs << "zelda.fcs" << 0 << false << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=1")};
        QTest::newRow("a second save, after the program's own handler")
            << fcs << "zelda.fcs" << 0 << false
            << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=2"), QStringLiteral("QUINDREL_SAVER_HANDLER=1")};
        QTest::newRow("NESticle cut to 9,000 bytes, the page of 0x2793") << QString() << "ZELDA2.ST0" << 9000 << false
                                                                         << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=1")};
        QTest::newRow("NESticle cut to 9,000 bytes, in memory") << QString() << "ZELDA2.ST0" << 9000 << true
                                                                << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=1")};
        QTest::newRow("FCEUX cut to 1,000 bytes, in memory") << fcs << "zelda.fcs" << 1000 << true
                                                             << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=1")};
        // Two flags of 0x279A (0x4D in this state; bits 0x02 and 0x10 set by the save), and a byte
        // after the new end: the flags' byte, inside the file, holds again what it held.
        QTest::newRow("NESticle cut just after two flags of one byte") << QString() << "ZELDA2.ST0" << 0x279B << false
            << QStringList{QStringLiteral("QUINDREL_MAP_CUTS=1"), QStringLiteral("QUINDREL_SAVER_READS_FIRST=bits"),
                           QStringLiteral("QUINDREL_SAVER_FIELD=079A:18")};
    }

    void cutWhileWritingInPlaceIsNotLengthened()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(int, cutTo);
        QFETCH(bool, inMemory);
        QFETCH(QStringList, faults);
        std::unique_ptr<QTemporaryDir> memory;
        QString folder = m_saves;
        if (inMemory) {
            if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
                QSKIP("There is no /dev/shm (tmpfs) to write to.");
            memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quindrel-XXXXXX"));
            QVERIFY(memory->isValid());
            folder = memory->path();
        }
        const QString path = folder + QLatin1Char('/') + name;
        QVERIFY(fixture.isEmpty() ? writeFile(path, patternedSaveState(12000)) : copyFixture(fixture, path));
        const QByteArray before = readFile(path);
        QStringList environment = recorded(faults << QStringLiteral("QUINDREL_MAP_CUTS_TO=%1").arg(cutTo));
        environment.replaceInStrings(QRegularExpression(QStringLiteral("^QUINDREL_RECORD_MATCH=.*")),
                                     "QUINDREL_RECORD_MATCH=" + folder);
        QString address = QStringLiteral("0793");
        QString value = QStringLiteral("6");
        for (const QString &fault : std::as_const(faults)) {
            if (fault.startsWith(QLatin1String("QUINDREL_SAVER_FIELD=")))
                std::tie(address, value) = std::pair(fault.section(u'=', 1).section(u':', 0, 0), fault.section(u':', 1));
        }
        Saver saver({path, address, value}, environment);
        const Ended ended = saver.wait();
        QCOMPARE(ended.output, "Cannot write to the save state " + path
                                   + ":\nAnother program cut it short while Quindrel wrote it, and nothing of this save "
                                     "is in it. Save again once that program is done.");
        QCOMPARE(ended.code, 1);
        QCOMPARE(readFile(path), before.left(cutTo));
        QVERIFY(calls().contains(QStringLiteral("cut %1/%2").arg(inMemory ? folder : QStringLiteral("SAVES"), name)));
        // The other program writes the file to its old length again: the new part holds nothing
        // of the save.
        QVERIFY(QFile::resize(path, before.size()));
        QCOMPARE(readFile(path), before.left(cutTo) + QByteArray(before.size() - cutTo, '\0'));
    }

    // An emulator saving in the moment between the new file's writing and its rename keeps its save.
    void changeJustBeforeTheRenameIsKept()
    {
        const QString path = copyOf(QStringLiteral("emulator-states/fceux-2.6.5_hotkey.fc3"), QStringLiteral("zelda.fc3"));
        QVERIFY(!path.isEmpty());
        QByteArray theirs = readFile(path);
        theirs[theirs.size() / 2] = static_cast<char>(theirs.at(theirs.size() / 2) ^ 0x5A);
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, recorded({"QUINDREL_FSYNC_CHANGES=" + path}));
        QCOMPARE(saver.wait().output, "Cannot write to the save state " + path
                                          + ":\nAnother program changed it while Quindrel saved it; nothing was written.");
        QCOMPARE(readFile(path), theirs);
        QCOMPARE(savesFolder(), QStringList{QStringLiteral("zelda.fc3")});
    }

    // Another program rewrites one byte, at the same size, and sets the time of change back: the
    // file is still not the one read, and is not written.
    void changeOfOneByteAtTheSameSize_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::newRow("compressed (FCEUX, zlib)") << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.fc3";
        QTest::newRow("stored (FCEUX)") << "emulator-states/fceux-2.6.5_lua.fcs" << "zelda.fcs";
    }

    void changeOfOneByteAtTheSameSize()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        const QString path = copyOf(fixture, name);
        QVERIFY(!path.isEmpty());
        SaveStateFile state(path, 0, SaveStateFile::Access::Write);
        state.stage(Quindrel::Fields::Keys, 9);

        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QByteArray theirs = readFile(path);
        theirs[theirs.size() - 1] = static_cast<char>(theirs.at(theirs.size() - 1) ^ 0x01);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(theirs.size() - 1));
            QCOMPARE(file.write(theirs.right(1)), qint64(1));
        }
        const std::array<timespec, 2> times{info.st_atim, info.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), 0), 0);
        try {
            state.commit();
            QFAIL("the changed file was written");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot write to the save state " + path
                                          + ":\nAnother program changed it while Quindrel read it; nothing was written.");
        }
        QCOMPARE(readFile(path), theirs);
    }

    // Where the new bytes go into the file itself and the disk fails halfway, the old bytes go back.
    void inPlaceWriteFailingHalfwayPutsTheOldBytesBack()
    {
        const QString path = copyOf(QStringLiteral("emulator-states/mednafen-1.29.0_gzip.mc0"), QStringLiteral("zelda.mc0"));
        QVERIFY(!path.isEmpty());
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(m_saves + "/other.mc0").constData()), 0);
        const QByteArray before = readFile(path);
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, recorded({"QUINDREL_FAIL_WRITE=/zelda.mc0"}));
        QCOMPARE(saver.wait().output, "Cannot write to the save state " + path
                                          + ":\nNo space left on device. Its old bytes are back in it.");
        QCOMPARE(readFile(path), before);
        QCOMPARE(readFile(m_saves + "/other.mc0"), before);
    }

    // A plain save never cuts a file that had a hole or spare blocks when it was opened; and a
    // file of whole blocks is no file with a hole.
    void plainSaveKeepsTheLength_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("hole, and blocks beyond the end") << "hole";
        QTest::newRow("blocks beyond the end (fallocate -n)") << "preallocated";
        QTest::newRow("exactly three blocks") << "blocks";
    }

    void plainSaveKeepsTheLength()
    {
        QFETCH(QString, shape);
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        const QByteArray state = patternedSaveState(shape == "blocks" ? qint64{3} * 4096 : SaveStateSize);
        QByteArray expected = state;
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            const auto closing = qScopeGuard([fd] { ::close(fd); });
            if (shape == "hole") {
                // The first block's bytes, none for the second (zeros), the rest.
                QCOMPARE(::pwrite(fd, state.constData(), 4096, 0), ssize_t(4096));
                QCOMPARE(::pwrite(fd, state.constData() + 8192, size_t(state.size() - 8192), 8192), ssize_t(state.size() - 8192));
                expected.replace(4096, 4096, QByteArray(4096, '\0'));
            } else {
                QCOMPARE(::pwrite(fd, state.constData(), size_t(state.size()), 0), ssize_t(state.size()));
            }
            QCOMPARE(::fsync(fd), 0);
            // Blocks beyond the end, which a count of the file's blocks takes for the hole's.
            if (shape != "blocks" && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, state.size(), 1 << 20) != 0)
                QSKIP("This file system preallocates no blocks.");
        }
        Quindrel::SaveStatePath = path;
        Quindrel::SaveStateSlot = 0;
        Quindrel::WriteByte(0x0796, 1.0);
        expected[NesticleRam + 0x0796] = 1;
        QCOMPARE(readFile(path), expected);
    }

    // No file larger than any save state is read, allocated or copied into the backups.
    void largerThanAnySaveStateIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        QTest::newRow("64 GiB, gzip's magic, sparse") << "huge.mc0" << QByteArray("\x1F\x8B\x08\x00", 4) << (qint64{64} << 30)
                                                    << "It holds 68719476736 bytes, and no save state holds more than 8 MB, so "
                                                       "it is none. Choose the file that the emulator saved.";
        QTest::newRow("a NESticle state padded to 8 MB and a byte") << "ZELDA2.ST0" << patternedSaveState() << qint64(8388609)
                                                                    << "It holds 8388609 bytes, and no save state holds more "
                                                                       "than 8 MB, so it is none. Choose the file that the "
                                                                       "emulator saved.";
    }

    void largerThanAnySaveStateIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        const QString path = m_saves + QLatin1Char('/') + name;
        QVERIFY(writeFile(path, head));
        QVERIFY(QFile::resize(path, size));
        for (const auto access : {SaveStateFile::Access::Read, SaveStateFile::Access::Write}) {
            try {
                const SaveStateFile state(path, 0, access);
                QFAIL("opened");
            } catch (const SaveStateError &error) {
                const QString action = access == SaveStateFile::Access::Read ? "Cannot read the save state "
                                                                              : "Cannot write to the save state ";
                QCOMPARE(error.message(), action + path + ":\n" + reason);
            }
        }
        QVERIFY(!QFileInfo::exists(m_data + QStringLiteral("/Quindrel")));
    }

    // Each file's copies are its own, known by its full path: names that differ in case, that hold
    // wildcards or brackets, and one name in two folders.
    void backupsOfEachFileApart_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("case") << "lower.st0" << "LOWER.ST0";
        QTest::newRow("wildcard") << "game1.st0" << "game?.st0";
        QTest::newRow("brackets") << "Zelda II (U) [!].st0" << "Zelda II (U) [!]x.st0";
        QTest::newRow("one name, two folders") << "fceux/Zelda II (USA).st0" << "nestopia/Zelda II (USA).st0";
    }

    void backupsOfEachFileApart()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString a = m_saves + QLatin1Char('/') + first;
        const QString b = m_saves + QLatin1Char('/') + second;
        QVERIFY(QDir().mkpath(QFileInfo(a).path()) && QDir().mkpath(QFileInfo(b).path()));
        QVERIFY(writeFile(a, patternedSaveState()));
        QVERIFY(writeFile(b, withBytes(patternedSaveState(), {{NesticleRam + 0x0796, 0xEE}})));
        for (int run = 0; run < 22; ++run) {
            Quindrel::Backups::startNewRun();
            Quindrel::SaveStatePath = a;
            Quindrel::WriteByte(0x0796, static_cast<double>(run));
        }
        Quindrel::Backups::startNewRun();
        Quindrel::SaveStatePath = b;
        Quindrel::WriteByte(0x0796, 1.0);

        const QList<Quindrel::Backups::Copy> ofA = Quindrel::Backups::copiesOf(a);
        const QList<Quindrel::Backups::Copy> ofB = Quindrel::Backups::copiesOf(b);
        QCOMPARE(ofA.size(), 20);
        QCOMPARE(ofB.size(), 1);
        // Newest first: what a held before its last write, then before the one before.
        QCOMPARE(readFile(ofA[0].path), withBytes(patternedSaveState(), {{NesticleRam + 0x0796, 20}}));
        QCOMPARE(readFile(ofA[19].path), withBytes(patternedSaveState(), {{NesticleRam + 0x0796, 1}}));
        QCOMPARE(readFile(ofB[0].path), withBytes(patternedSaveState(), {{NesticleRam + 0x0796, 0xEE}}));
        QCOMPARE(ofB[0].size, SaveStateSize);
        // The numbers order the copies; two made within one millisecond share their time.
        QVERIFY(ofA[0].time >= ofA[1].time);
        QCOMPARE(ofA[0].time.timeSpec(), Qt::UTC);
        QVERIFY(qAbs(ofB[0].time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    // The copies' order holds across a change of time zone: the newest stays.
    void backupsOrderedWhateverTheTimeZone()
    {
        const QByteArray oldZone = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            oldZone.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldZone);
            ::tzset();
        });
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        for (int run = 0; run < 21; ++run) {
            // The first 20 copies made fourteen hours ahead of UTC, the last twelve behind it.
            qputenv("TZ", run < 20 ? "Pacific/Kiritimati" : "Etc/GMT+12");
            ::tzset();
            Quindrel::Backups::startNewRun();
            Quindrel::WriteByte(0x0796, static_cast<double>(run));
            QTest::qWait(2); // the copies a millisecond apart at least
        }
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 20);
        QCOMPARE(readFile(copies[0].path), withBytes(patternedSaveState(), {{NesticleRam + 0x0796, 19}}));
    }

    // A name as long as a file's name may be is still saved, with its copy.
    void backupOfALongName()
    {
        const QString name = QString(247, QLatin1Char('z')) + QStringLiteral(".st0");
        QCOMPARE(QFile::encodeName(name).size(), 251);
        const QString path = m_saves + QLatin1Char('/') + name;
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(0x0796, 1.0);
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(copies[0].path), patternedSaveState());
    }

    // A relative XDG_DATA_HOME is none (as the XDG base directories say): the copies go to
    // ~/.local/share, and nothing appears in the working folder.
    void relativeDataHomeIsIgnored()
    {
        const QString home = m_dir->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        const QByteArray oldHome = qgetenv("HOME");
        const QString oldFolder = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            QDir::setCurrent(oldFolder);
        });
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", "relative");
        QVERIFY(QDir::setCurrent(m_saves));
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(0x0796, 1.0);
        QCOMPARE(savesFolder(), QStringList{QStringLiteral("ZELDA2.ST0")});
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies[0].path.startsWith(home + QStringLiteral("/.local/share/Quindrel/backups/ZELDA2.ST0-")),
                 qPrintable(copies[0].path));
    }

    // A data folder whose name is not UTF-8 is none: no folder tree is made beside it under the
    // name that Qt's decoding gives it. An XDG_DATA_HOME so named leaves the copies to the home.
    void dataFolderNamedInAnotherEncoding_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("reason"); // empty: saved, its copy in the home
        QTest::newRow("XDG_DATA_HOME") << QByteArray("XDG_DATA_HOME") << QString();
        QTest::newRow("HOME") << QByteArray("HOME")
                              << "Quindrel keeps a copy of each save state before it first changes it, and could not "
                                 "make one in your data folder: Your home folder's name (HOME) is not valid UTF-8, so "
                                 "Quindrel cannot keep its backups there. Nothing was written.";
    }

    void dataFolderNamedInAnotherEncoding()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QString, reason);
        const QByteArray oldHome = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const QString home = m_dir->filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));
        const QByteArray latin1 = QFile::encodeName(m_dir->path()) + "/Jos\xE9"; // "José" in Latin-1
        QCOMPARE(::mkdir(latin1.constData(), 0700), 0);
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_DATA_HOME");
        qputenv(variable.constData(), latin1);
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        if (reason.isEmpty()) {
            Quindrel::WriteByte(0x0796, 1.0);
            const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
            QCOMPARE(copies.size(), 1);
            QVERIFY2(copies[0].path.startsWith(home + QStringLiteral("/.local/share/Quindrel/backups/ZELDA2.ST0-")),
                     qPrintable(copies[0].path));
        } else {
            try {
                Quindrel::WriteByte(0x0796, 1.0);
                QFAIL("saved");
            } catch (const SaveStateError &error) {
                QCOMPARE(error.message(), "Cannot write to the save state " + path + ":\n" + reason);
            }
            QCOMPARE(readFile(path), patternedSaveState());
        }
        // The names as the folder holds them, bytes and all.
        const auto namesIn = [](const QByteArray &folder) {
            QByteArrayList names;
            if (DIR *entries = ::opendir(folder.constData())) {
                while (const dirent *entry = ::readdir(entries)) {
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                        names.append(entry->d_name);
                }
                ::closedir(entries);
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        QCOMPARE(namesIn(QFile::encodeName(m_dir->path())), QByteArrayList({"Jos\xE9", "home", "saves"}));
        QCOMPARE(namesIn(latin1), QByteArrayList());
    }

    // A user with no home at all, neither HOME nor one in the user database, is told so, and
    // nothing is written.
    void noHomeFolderIsSaid()
    {
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")},
                    {QStringLiteral("LD_PRELOAD=" QUINDREL_RECORDER), QStringLiteral("QUINDREL_NO_USER_HOME=1"),
                     QStringLiteral("HOME="), QStringLiteral("XDG_DATA_HOME="),
                     QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")});
        QCOMPARE(saver.wait().output, "Cannot write to the save state " + path
                                          + ":\nQuindrel keeps a copy of each save state before it first changes it, "
                                            "and could not make one in your data folder: You have no home folder that "
                                            "Quindrel can find (HOME is not set to one). Nothing was written.");
        QCOMPARE(readFile(path), patternedSaveState());
    }

    // A copy that could not be made is tried again on the next write.
    void failedCopyIsTriedAgain()
    {
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(writeFile(m_data + QStringLiteral("/Quindrel"), "a file where the folder should be"));
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        QVERIFY_THROWS_EXCEPTION(SaveStateError, Quindrel::WriteByte(0x0796, 1.0));
        QCOMPARE(readFile(path), patternedSaveState());
        QVERIFY(QFile::remove(m_data + QStringLiteral("/Quindrel")));
        Quindrel::WriteByte(0x0796, 1.0);
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(copies[0].path), patternedSaveState());
    }

    // A signal that ends the program during a save removes the new file; the state stays whole.
    void signalDuringASave_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalDuringASave()
    {
        QFETCH(int, signal);
        const QString path = copyOf(QStringLiteral("emulator-states/mednafen-1.29.0_gzip.mc0"), QStringLiteral("zelda.mc0"));
        QVERIFY(!path.isEmpty());
        const QByteArray before = readFile(path);
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, recorded({QStringLiteral("QUINDREL_FSYNC_WAITS=1")}));
        // The saver waits in the new file's sync: the signal lands in the middle of the save. (A
        // saver that ends first never synced it.)
        QTRY_VERIFY_WITH_TIMEOUT(calls().contains(QStringLiteral("waiting")) || saver.hasEnded(), 10000);
        QVERIFY2(calls().contains(QStringLiteral("waiting")), "the save ended without syncing its new file");
        const QStringList during = savesFolder();
        QCOMPARE(during.size(), 2);
        QVERIFY2(during[0].startsWith(QStringLiteral(".zelda.mc0.quindrel-")), qPrintable(during[0]));
        QCOMPARE(::kill(saver.pid(), signal), 0);
        // At once: a handler that is not reset on entry would catch its own signal again forever.
        const Ended ended = saver.wait(3);
        QCOMPARE(ended.signal, signal);
        QCOMPARE(savesFolder(), QStringList{QStringLiteral("zelda.mc0")});
        QCOMPARE(readFile(path), before);
    }

    // A file that became shorter than it was when opened is read to its end, and no further.
    void fileShorterThanItWasIsNotReadForever()
    {
        // Longer than the first read takes in, so that the read past the new end goes to the file.
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState(0x4000)));
        std::array<int, 2> pipe{};
        QCOMPARE(::pipe(pipe.data()), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            QByteArray text;
            try {
                SaveStateFile state(path, 0, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
                if (::truncate(QFile::encodeName(path).constData(), 100) == 0)
                    (void)state.bytes().read(0x3000, 0x1000);
            } catch (const SaveStateError &error) {
                text = error.message().toUtf8();
            }
            (void)::write(pipe[1], text.constData(), static_cast<size_t>(text.size()));
            ::_exit(0);
        }
        ::close(pipe[1]);
        int status = 0;
        pid_t done = 0;
        for (int tries = 0; tries < 500 && done == 0; ++tries) {
            done = ::waitpid(child, &status, WNOHANG);
            if (done == 0)
                ::usleep(10000);
        }
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(pipe[0]);
            QFAIL("still reading a file that ends at 100 bytes after 5 s");
        }
        std::array<char, 1024> text{};
        const ssize_t got = ::read(pipe[0], text.data(), text.size());
        ::close(pipe[0]);
        QCOMPARE(QString::fromUtf8(text.data(), got > 0 ? got : 0), QStringLiteral("It became shorter while Quindrel read it."));
    }

    // A file that the system marks so that no program may write it says how to lift the mark.
    void markedFileSaysWhatToDo_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("reason");
        QTest::newRow("append-only") << "+a"
                                     << "It is marked append-only, so that programs may only add to its end. To save, "
                                        "lift the mark as root (chattr -a), or open a copy of it.";
        QTest::newRow("immutable") << "+i"
                                   << "It is marked immutable, so that no program may change it. To save, lift the "
                                      "mark as root (chattr -i), or open a copy of it.";
    }

    void markedFileSaysWhatToDo()
    {
        QFETCH(QString, mark);
        QFETCH(QString, reason);
        if (!runningAsRoot())
            QSKIP("Marking a file with chattr needs root: scripts/test, run as root, runs this case as root.");
        if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
            QSKIP("chattr is not installed (Debian: e2fsprogs).");
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        if (QProcess::execute(QStringLiteral("chattr"), {mark, path}) != 0)
            QSKIP("This file system keeps no such marks.");
        const auto unmark = qScopeGuard([&] { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-ai"), path}); });
        Quindrel::SaveStatePath = path;
        try {
            Quindrel::WriteByte(0x0796, 1.0);
            QFAIL("written");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot write to the save state " + path + ":\n" + reason);
        }
        QCOMPARE(readFile(path), patternedSaveState());
    }

    // Two players of one group: the one who saves another's file leaves it the other's, with its
    // group and mode. Root saving a player's file leaves it the player's.
    void ownerAndGroupStay_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<bool>("inPlace"); // else replaced by a new file, given the owner
        QTest::newRow("group member, compressed") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "zelda.mc0" << false << true;
        QTest::newRow("root, compressed") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "zelda.mc0" << true << false;
    }

    void ownerAndGroupStay()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(bool, asRoot);
        QFETCH(bool, inPlace);
        if (!runningAsRoot())
            QSKIP("Making the files of two users needs root: scripts/test, run as root, runs this case as root.");
        constexpr uid_t Owner = 65533;
        constexpr uid_t Player = 65534;
        constexpr gid_t Group = 65533;
        const QString path = copyOf(fixture, name);
        QVERIFY(!path.isEmpty());
        const QByteArray native = QFile::encodeName(path);
        // Both players pass through the folders; the folder of the save is the group's.
        for (QString folder = m_saves; folder != QDir::rootPath() && folder.startsWith(QDir::tempPath());
             folder = QFileInfo(folder).path())
            QVERIFY(QFile::setPermissions(folder, QFileInfo(folder).permissions() | QFile::ExeOther | QFile::ReadOther));
        QCOMPARE(::chown(QFile::encodeName(m_saves).constData(), Owner, Group), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_saves).constData(), 02770), 0);
        QCOMPARE(::chown(native.constData(), Owner, Group), 0);
        QCOMPARE(::chmod(native.constData(), 0660), 0);
        const QString playerData = m_dir->filePath(QStringLiteral("player-data"));
        QVERIFY(QDir().mkpath(playerData));
        QCOMPARE(::chown(QFile::encodeName(playerData).constData(), Player, Player), 0);
        const Kept before = keptOf(path);
        const ino_t inode = inodeOf(path);
        QByteArray expected = mednafenData(path);
        expected[MednafenRam + KeysAddress] = 6;

        const pid_t child = ::fork();
        if (child == 0) {
            if (!asRoot) {
                const std::array<gid_t, 1> groups{Group};
                if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(Player) != 0 || ::setuid(Player) != 0)
                    ::_exit(3);
                qputenv("XDG_DATA_HOME", QFile::encodeName(playerData));
            }
            Quindrel::SaveStatePath = path;
            try {
                Quindrel::WriteByte(KeysAddress, 6.0);
            } catch (const SaveStateError &error) {
                std::fputs(error.message().toUtf8().constData(), stderr);
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(mednafenData(path), expected);
        QCOMPARE(keptOf(path), before);
        QCOMPARE(inodeOf(path) == inode, inPlace);
    }

    // A file system that keeps times in whole seconds and no time of change of its own (FAT): an
    // emulator's save of the same size in the same second as Quindrel's reading leaves the file's
    // snapshot as it was. A Save of that reading is refused all the same, by the file's bytes;
    // also where that save moved RetroArch's MEM block. A save of no reading (the routines') finds
    // the moved block, where a layout kept from the reading would put the field's byte outside
    // every field. And a save that finds the file changed between its opening and its write
    // writes nothing, stored or compressed.
    void sameSizeSaveInTheSameSecond_data()
    {
        QTest::addColumn<QString>("fixture"); // empty: a NESticle state
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stop"); // where the saver stops: QUINDREL_SAVER_READS_FIRST
        QTest::addColumn<QString>("reason"); // empty: the Save of a reading refused; "saved"
        const QString retroarch = QStringLiteral("emulator-states/retroarch-1.14.0_fceumm_raw.state");
        const QString stale;
        QTest::newRow("NESticle, another Experience") << QString() << "ZELDA2.ST0" << "1" << stale;
        QTest::newRow("RetroArch, its MEM block 8 bytes further in") << retroarch << "zelda.state" << "1" << stale;
        QTest::newRow("RetroArch, its MEM block moved, a save of no reading")
            << retroarch << "zelda.state" << "plain" << "saved";
        QTest::newRow("NESticle, changed before the write") << QString() << "ZELDA2.ST0" << "commit"
                                                            << "Another program changed it while Quindrel read it; "
                                                               "nothing was written.";
        QTest::newRow("FCEUX, zlib, changed before the write")
            << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.fc3" << "commit"
            << "Another program changed it while Quindrel saved it; nothing was written.";
    }

    void sameSizeSaveInTheSameSecond()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QString, stop);
        QFETCH(QString, reason);
        const QString path = m_saves + QLatin1Char('/') + name;
        QVERIFY(fixture.isEmpty() ? writeFile(path, patternedSaveState()) : copyFixture(fixture, path));
        const QByteArray before = readFile(path);
        // Where the keys lie in the file as it was: the one byte that a save of them changes.
        qsizetype keys = -1;
        if (stop == "plain") {
            const QString copy = m_dir->filePath(QStringLiteral("reference.state"));
            QVERIFY(copyFixture(fixture, copy));
            Saver reference({copy, QStringLiteral("0793"), QStringLiteral("6")}, {"XDG_DATA_HOME=" + m_data});
            QCOMPARE(reference.wait().output, QStringLiteral("saved"));
            const QByteArray saved = readFile(copy);
            QCOMPARE(saved.size(), before.size());
            for (qsizetype i = 0; i < saved.size(); ++i) {
                if (saved.at(i) != before.at(i)) {
                    QCOMPARE(keys, qsizetype{-1});
                    keys = i;
                }
            }
            QVERIFY(keys > 16);
        }
        // The emulator's save: Experience 0x1234 (at 0x0775, high byte first); or the blocks
        // "RASTATE\x01", "MEM " of 13,758 bytes and "END " again, with an empty block before MEM
        // and no END, at the same size; or another last byte.
        QByteArray theirs = before;
        if (fixture.isEmpty())
            theirs = withBytes(before, {{NesticleRam + 0x0775, 0x12}, {NesticleRam + 0x0776, 0x34}});
        else if (name.endsWith(QLatin1String(".state")))
            theirs = before.left(8) + QByteArray("ACHV\0\0\0\0", 8) + before.mid(8, 8 + 13760);
        else
            theirs.back() = static_cast<char>(theirs.back() ^ 0x01);
        QCOMPARE(theirs.size(), before.size());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);

        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")},
                    recorded({QStringLiteral("QUINDREL_COARSE_TIMES=1"),
                              "QUINDREL_SAVER_READS_FIRST=" + stop}));
        QVERIFY(saver.waitStopped());
        QVERIFY(saveInPlaceAtTimes(path, theirs, info));
        QCOMPARE(::kill(saver.pid(), SIGCONT), 0);
        const Ended ended = saver.wait();
        if (stop == "plain") {
            QCOMPARE(ended.output, reason);
            QCOMPARE(readFile(path), withBytes(theirs, {{keys + 8, 6}}));
            return;
        }
        QCOMPARE(ended.output, reason.isEmpty() ? "Another program saved " + path
                                                      + " after this window read it, so these values may undo its "
                                                        "changes. Nothing was written."
                                                : "Cannot write to the save state " + path + ":\n" + reason);
        QCOMPARE(readFile(path), theirs);
    }

    // On such a file system, an emulator that saves at the same size in the same second as
    // Quindrel's Save leaves the snapshot of Quindrel's own version: the next Save, after the
    // player has read the file again, still keeps the emulator's version in a copy first.
    void sameSizeSaveInTheSameSecondAfterASaveIsCopied()
    {
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")},
                    recorded({QStringLiteral("QUINDREL_COARSE_TIMES=1"), QStringLiteral("QUINDREL_SAVER_READS_FIRST=again")}));
        QVERIFY(saver.waitStopped());
        const QByteArray ours = withBytes(patternedSaveState(), {{NesticleRam + KeysAddress, 6}});
        QCOMPARE(readFile(path), ours);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The emulator's save: Experience 0x1234, in place.
        const QByteArray theirs = withBytes(ours, {{NesticleRam + 0x0775, 0x12}, {NesticleRam + 0x0776, 0x34}});
        QVERIFY(saveInPlaceAtTimes(path, theirs, info));
        QCOMPARE(::kill(saver.pid(), SIGCONT), 0);
        QCOMPARE(saver.wait().output, QStringLiteral("saved"));
        QCOMPARE(readFile(path), theirs);
        QList<QByteArray> copies;
        for (const Quindrel::Backups::Copy &copy : Quindrel::Backups::copiesOf(path))
            copies.append(readFile(copy.path));
        QCOMPARE(copies, QList<QByteArray>({theirs, patternedSaveState()}));
    }

    // Two Quindrels saving different fields of one compressed state at once: the second waits for
    // the first's lock, and then saves into the file that the first put in place. Neither change
    // is lost, in any of the runs.
    void twoSavesAtOnceLoseNothing_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::newRow("Mednafen, gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "zelda.mc0";
        QTest::newRow("FCEUX, zlib") << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.fc3";
    }

    void twoSavesAtOnceLoseNothing()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        const QString path = m_saves + QLatin1Char('/') + name;
        const QStringList environment{"XDG_DATA_HOME=" + m_data,
                                      QStringLiteral("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")};
        for (int run = 0; run < 20; ++run) {
            QFile::remove(path);
            QVERIFY(copyFixture(fixture, path));
            QByteArray expected = name.endsWith(QLatin1String(".mc0")) ? mednafenData(path) : QByteArray();
            Saver keys({path, QStringLiteral("0793"), QStringLiteral("6")}, environment);
            Saver magic({path, QStringLiteral("0774"), QStringLiteral("5")}, environment);
            QCOMPARE(keys.wait().output, QStringLiteral("saved"));
            QCOMPARE(magic.wait().output, QStringLiteral("saved"));
            if (!expected.isEmpty()) {
                expected[MednafenRam + KeysAddress] = 6;
                expected[MednafenRam + 0x0774] = 5;
                QCOMPARE(mednafenData(path), expected);
            } else {
                // What Quindrel reads of each field back: both changes are there.
                Quindrel::SaveStatePath = path;
                QCOMPARE(std::pair(Quindrel::ReadByte(KeysAddress), Quindrel::ReadByte(0x0774)),
                         std::pair(std::uint8_t{6}, std::uint8_t{5}));
            }
            QCOMPARE(savesFolder(), QStringList{name});
        }
    }

    // Another program that holds a lock of the file while it saves keeps a Save waiting, for two
    // seconds at most; then the Save says who holds it, where the system tells it.
    void lockOfAnotherProgramIsRespected_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("holder");
        QTest::newRow("flock") << "flock" << QStringLiteral("Another program (tst_integrity, process %1)").arg(::getpid());
        QTest::newRow("fcntl lock of an open file") << "ofd" << "Another program";
    }

    void lockOfAnotherProgramIsRespected()
    {
        QFETCH(QString, lock);
        QFETCH(QString, holder);
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        if (lock == "flock") {
            QCOMPARE(::flock(fd, LOCK_EX), 0);
        } else {
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            QCOMPARE(::fcntl(fd, F_OFD_SETLK, &whole), 0);
        }
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")}, {"XDG_DATA_HOME=" + m_data});
        QCOMPARE(saver.wait().output, "Cannot write to the save state " + path + ":\n" + holder
                                          + " is saving it and keeps it locked meanwhile; Quindrel waited 2 seconds for "
                                            "it. Save again once that program is done.");
        QCOMPARE(readFile(path), patternedSaveState());
    }

    // A SIGBUS that is no save's after a save goes at once where it would have gone without
    // Quindrel: it ends the program.
    void busErrorAfterASaveEndsTheProgram_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("sent by another program") << "signal";
        QTest::newRow("a fault of the program's own") << "fault";
    }

    void busErrorAfterASaveEndsTheProgram()
    {
        QFETCH(QString, then);
        const QString path = copyOf(QStringLiteral("emulator-states/fceux-2.6.5_lua.fcs"), QStringLiteral("zelda.fcs"));
        QVERIFY(!path.isEmpty());
        Saver saver({path, QStringLiteral("0793"), QStringLiteral("6")},
                    {"XDG_DATA_HOME=" + m_data, "QUINDREL_SAVER_THEN=" + then,
                     // The sanitizers' runtime otherwise takes the signal, reports it and exits.
                     QStringLiteral("ASAN_OPTIONS=handle_sigbus=0:detect_leaks=0")});
        const Ended ended = saver.wait(3);
        QCOMPARE(ended.output, QString());
        QCOMPARE(ended.signal, int(SIGBUS));
    }

    // A save of fields in runs apart that fails at a file-size limit between them puts back the
    // runs before it: the file is as it was, whatever the number of runs.
    void failingSaveOfRunsPutsThemBack_data()
    {
        QTest::addColumn<QList<int>>("addresses");
        // Fields at file offsets 0x2777 and 0x2779 (Weapon Power, a neighbour of it) below a limit
        // at 0x2780, Current Life (0x2784) past it.
        QTest::newRow("two runs") << QList<int>{0x0777, 0x0784};
        QTest::newRow("three runs") << QList<int>{0x0777, 0x0779, 0x0784};
    }

    void failingSaveOfRunsPutsThemBack()
    {
        QFETCH(QList<int>, addresses);
        const QString path = m_saves + QStringLiteral("/ZELDA2.ST0");
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStateDocument document(path, 0);
        const Quindrel::FieldChange first{Quindrel::Fields::Keys, 3};
        (void)document.write({&first, 1}); // its backup copy, before the limit
        const QByteArray before = readFile(path);
        std::vector<Quindrel::FieldChange> changes;
        for (const int address : addresses)
            changes.push_back({{"field", static_cast<std::uint16_t>(address), 1}, 0x5A});
        QString message;
        QVERIFY(underFileSizeLimit(0x2780, [&] {
            try {
                (void)document.write(changes);
            } catch (const SaveStateError &error) {
                message = error.message();
            }
        }));
        QCOMPARE(message, "Cannot write to the save state " + path
                              + ":\nIt lies beyond the largest file this system lets Quindrel write (see ulimit -f).");
        QCOMPARE(readFile(path), before);
    }

    // A compressed state whose name is as long as a name may be is saved: its new file's name is
    // cut to fit, at a whole character.
    void compressedStateOfALongName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("244 bytes") << QString(240, QLatin1Char('z')) + QStringLiteral(".mc0");
        QTest::newRow("251 bytes, two to a character") << QString(123, QChar(0x00E9)) + QStringLiteral("z.mc0");
    }

    void compressedStateOfALongName()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() >= 244);
        const QString path = copyOf(QStringLiteral("emulator-states/mednafen-1.29.0_gzip.mc0"), name);
        QVERIFY(!path.isEmpty());
        QByteArray expected = mednafenData(path);
        expected[MednafenRam + KeysAddress] = 6;
        Quindrel::SaveStatePath = path;
        Quindrel::WriteByte(KeysAddress, 6.0);
        QCOMPARE(mednafenData(path), expected);
        QCOMPARE(savesFolder(), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(tst_Integrity)
#include "tst_integrity.moc"
