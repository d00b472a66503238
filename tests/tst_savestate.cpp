// The save-state access routines against real files: what they read, the bytes that they write,
// and the files that they refuse, which must stay byte-for-byte as they were.

#include "savestate/document/quindrel.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace TestSupport;
using Quindrel::SaveStateError;

// Each test works on a fresh copy of a patterned save state in its own temporary folder. A test
// points the global Quindrel::SaveStatePath at a file, calls the routines with 16-bit addresses
// that lie 0x2000 below the file offsets, and then reads the file back and compares it whole, so a
// stray byte anywhere fails. The slots ending in _data supply the rows for the slot of the same
// name. Because the path is global, init has to set it again before each row.
class tst_SaveState : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that cleanup can delete the folder and init can make another; a plain
    // member would last as long as the whole test object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // What the file at m_path is expected to hold before the call under test. A test that rewrites
    // the file with other bytes assigns them here first, so the later comparisons still hold.
    QByteArray m_original;

    // The bytes of the save state after a write to [offset, offset + width) of expected.
    QByteArray expectedAfter(qint64 offset, const QByteArray &written) const
    {
        // The replaced length equals the inserted length, so the result keeps its size and the
        // bytes after the field do not shift. The member itself stays unchanged, as the copy is
        // detached on the first write.
        QByteArray bytes = m_original;
        bytes.replace(offset, written.size(), written);
        return bytes;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees what an earlier one wrote. If a QVERIFY fails here, the test function itself is not
    // run.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        m_original = patternedSaveState();
        QVERIFY(writeFile(m_path, m_original));
        Quindrel::SaveStatePath = m_path;
    }

    // Runs also after a failed test: the next one starts in a new folder.
    void cleanup()
    {
        // Two tests take permission bits away from this file. They are given back before the
        // folder is removed, since a read-only file cannot be deleted on some systems.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        m_dir.reset();
    }

    // Each offset that a field lies at, read on a save state whose bytes all differ.
    void readByteReadsEveryField()
    {
        // The routines take addresses, not file offsets: offset 0x2777 is asked for as 0x0777.
        // Since the bytes of the pattern differ, a read from a neighbouring offset gives the wrong
        // value instead of passing by luck.
        for (const qint64 offset : {0x2777, 0x2778, 0x2779, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x2780, 0x2781,
                                    0x2782, 0x2783, 0x2784, 0x2785, 0x2786, 0x2787, 0x2788, 0x2789, 0x278A, 0x278B,
                                    0x278C, 0x2793, 0x2794, 0x2796})
            QCOMPARE(Quindrel::ReadByte(static_cast<std::uint16_t>(offset - 0x2000)), byteAt(m_original, offset));
        // The two bytes before the first offset of the loop form one word, so they are read
        // together, with the byte at the lower offset counting 256 times.
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), byteAt(m_original, 0x2775) * 256 + byteAt(m_original, 0x2776));
        QCOMPARE(readFile(m_path), m_original);
    }

    // Both bytes are quint8, so that a value such as 0xE8 is not taken as negative on its way into
    // the file.
    void readWord_data()
    {
        QTest::addColumn<quint8>("first");
        QTest::addColumn<quint8>("second");
        QTest::addColumn<int>("expected");
        // The save state keeps the high byte first.
        QTest::newRow("03 E8 is 1000") << quint8(0x03) << quint8(0xE8) << 1000;
        // 0x27 is 39 and 0x10 is 16, so 39 * 256 + 16 = 10000. With the bytes swapped it would be
        // 4135.
        QTest::newRow("27 10 is 10000") << quint8(0x27) << quint8(0x10) << 10000;
        QTest::newRow("12 34 is 4660") << quint8(0x12) << quint8(0x34) << 4660;
        // Guards against sign extension: the same bits held in a signed 16-bit type would become
        // -1 when widened to int.
        QTest::newRow("FF FF is 65535, never -1") << quint8(0xFF) << quint8(0xFF) << 65535;
        QTest::newRow("80 00 is 32768") << quint8(0x80) << quint8(0x00) << 32768;
        // A low byte with its top bit set must not spill into the high byte; in the wrong order
        // this pair would read as 65280.
        QTest::newRow("00 FF is 255") << quint8(0x00) << quint8(0xFF) << 255;
        QTest::newRow("00 00 is 0") << quint8(0x00) << quint8(0x00) << 0;
    }

    void readWord()
    {
        QFETCH(quint8, first);
        QFETCH(quint8, second);
        QFETCH(int, expected);
        // The expected bytes are changed together with the file, so the last comparison still
        // proves that reading altered nothing.
        m_original = withBytes(m_original, {{0x2775, first}, {0x2776, second}});
        QVERIFY(writeFile(m_path, m_original));
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), expected);
        QCOMPARE(readFile(m_path), m_original);
    }

    // Rows for the overload that takes a double. They cover the rule in order: values above 255
    // become 255, and a tie goes to the even neighbour.
    void writeByte_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("254") << 254.0 << 254;
        QTest::newRow("255 stays 255") << 255.0 << 255;
        QTest::newRow("256 is clamped") << 256.0 << 255;
        QTest::newRow("300 is clamped") << 300.0 << 255;
        // Far beyond the range of any integer type, so the limit has to be applied while the value
        // is still a double; converting it first would be undefined behaviour.
        QTest::newRow("huge is clamped") << 1e300 << 255;
        QTest::newRow("12.5 rounds to even 12") << 12.5 << 12;
        QTest::newRow("13.5 rounds to even 14") << 13.5 << 14;
        QTest::newRow("0.5 rounds to even 0") << 0.5 << 0;
        QTest::newRow("12.51 rounds up") << 12.51 << 13;
        // The highest tie inside the range. Rounding half up would give 255 here, half to even
        // gives 254.
        QTest::newRow("254.5 rounds to even 254") << 254.5 << 254;
        // Rounding alone gives 256, which no longer fits a byte and would wrap to 0. The result
        // must be held to 255 whichever step comes first.
        QTest::newRow("255.5 is clamped") << 255.5 << 255;
        // Minus zero does not compare less than zero, so it counts as 0 and is not refused as a
        // negative number.
        QTest::newRow("minus zero is 0") << -0.0 << 0;
    }

    void writeByte()
    {
        QFETCH(double, value);
        QFETCH(int, stored);
        Quindrel::WriteByte(0x0779, value);
        // The whole file is compared, not just offset 0x2779, which also catches a changed length
        // or a write beside the field. The cast to char keeps the low eight bits, so 255 becomes
        // the byte FF.
        QCOMPARE(readFile(m_path), expectedAfter(0x2779, QByteArray(1, char(stored))));
    }

    // Rows for the overload that takes text as a user would type it. Surrounding blanks, a sign,
    // leading zeros and a point without digits on one side are accepted; the rounding and the
    // limit match those for a double.
    void writeByteText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");
        QTest::newRow("whole") << "42" << 42;
        QTest::newRow("blanks around") << "  7 \t" << 7;
        QTest::newRow("plus sign") << "+3" << 3;
        QTest::newRow("minus zero") << "-0" << 0;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("trailing point") << "3." << 3;
        QTest::newRow("leading point") << ".6" << 1;
        QTest::newRow("12.5 rounds to even 12") << "12.5" << 12;
        QTest::newRow("13.5 rounds to even 14") << "13.5" << 14;
        QTest::newRow("300 is clamped") << "300" << 255;
        QTest::newRow("twenty digits") << "99999999999999999999" << 255;
        // As a double this would overflow to infinity, and infinity is refused as a value. Text
        // with this many digits is still a number, so it has to end at the limit of 255.
        QTest::newRow("four hundred digits") << QString(400, QLatin1Char('9')) << 255;
        // Rounded once, on the decimal digits as written: never through a binary fraction first.
        QTest::newRow("3.49999999999999999 is 3") << "3.49999999999999999" << 3;
        // The nearest double is exactly 2.5, which would go to the even 2. The written digits lie
        // above the half, so the answer is 3.
        QTest::newRow("2.50000000000000001 is 3") << "2.50000000000000001" << 3;
        // Zeros after the 5 add nothing, so this is still an exact tie and goes to the even 2; a
        // check for mere extra digits would wrongly give 3.
        QTest::newRow("2.5000 is 2") << "2.5000" << 2;
        // The value is 1e-331, smaller than the smallest positive double. It must count as a valid
        // fraction that rounds down, not as a failed conversion.
        QTest::newRow("a tiny fraction is 0") << "0." + QString(330, QLatin1Char('0')) + "1" << 0;
        QTest::newRow("254.5 is 254") << "254.5" << 254;
        QTest::newRow("255.5 is 255") << "255.5" << 255;
        QTest::newRow("0.5 is 0") << "0.5" << 0;
        QTest::newRow("1.5 is 2") << "1.5" << 2;
    }

    void writeByteText()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        Quindrel::WriteByte(0x0794, text);
        QCOMPARE(readFile(m_path), expectedAfter(0x2794, QByteArray(1, char(stored))));
    }

    // The expected bytes are spelled out with the high byte first. Each array is given its length
    // of 2, because a zero byte would otherwise end the literal early: "\x00\xFF" would come out
    // empty.
    void writeWord_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("4660") << 4660.0 << QByteArray("\x12\x34", 2);
        QTest::newRow("1000") << 1000.0 << QByteArray("\x03\xE8", 2);
        QTest::newRow("255") << 255.0 << QByteArray("\x00\xFF", 2);
        QTest::newRow("256") << 256.0 << QByteArray("\x01\x00", 2);
        QTest::newRow("0") << 0.0 << QByteArray("\x00\x00", 2);
        QTest::newRow("65535") << 65535.0 << QByteArray("\xFF\xFF", 2);
        // Keeping just the low 16 bits would store 4464; the rule is to stop at 65535 instead.
        QTest::newRow("70000 is clamped") << 70000.0 << QByteArray("\xFF\xFF", 2);
        QTest::newRow("1.5 rounds to even 2") << 1.5 << QByteArray("\x00\x02", 2);
        QTest::newRow("2.5 rounds to even 2") << 2.5 << QByteArray("\x00\x02", 2);
    }

    void writeWord()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, stored);
        Quindrel::WriteWord(0x0775, value);
        QCOMPARE(readFile(m_path), expectedAfter(0x2775, stored));
        // Reading the word back has to give the rounded and limited value: 70000 returns as 65535
        // and 2.5 as 2. std::nearbyint follows the current rounding mode, which is half to even by
        // default.
        QCOMPARE(double(Quindrel::ReadWord(0x0775)), std::min(std::nearbyint(value), 65535.0));
    }

    // The text overload for words must trim blanks and use the same byte order as the numeric one:
    // 1000 is stored as 03 E8.
    void writeWordText()
    {
        Quindrel::WriteWord(0x0775, QStringLiteral(" 1000 "));
        QCOMPARE(readFile(m_path), expectedAfter(0x2775, QByteArray("\x03\xE8", 2)));
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), 1000);
    }

    // The reason column is the middle part of the message that refusedText puts together, so its
    // wording has to match the routine exactly.
    void refusedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "" << "is not a number";
        QTest::newRow("blanks") << "   " << "is not a number";
        QTest::newRow("letters") << "abc" << "is not a number";
        QTest::newRow("NaN") << "NaN" << "is not a number";
        QTest::newRow("inf") << "inf" << "is not a number";
        QTest::newRow("exponent") << "1e3" << "is not a number";
        QTest::newRow("hexadecimal") << "0x10" << "is not a number";
        QTest::newRow("decimal comma") << "12,5" << "is not a number";
        QTest::newRow("two numbers") << "1 2" << "is not a number";
        QTest::newRow("two points") << "1.2.3" << "is not a number";
        QTest::newRow("lone point") << "." << "is not a number";
        // These are decimal digits in Unicode but not ASCII ones, so a test such as QChar::isDigit
        // would let them through.
        QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662") << "is not a number";
        // The message has to quote all four characters, including the NUL and the letter behind
        // it, so the text may not pass through a C string on the way.
        QTest::newRow("a NUL inside") << QStringLiteral("!7").append(QChar(u'\0')).append(u'x') << "is not a number";
        QTest::newRow("minus one") << "-1" << "is negative";
        // It would round to zero, yet it is refused: the sign is judged on the number as written,
        // before rounding. The text "-0" is accepted, since its value is zero.
        QTest::newRow("minus a half") << "-0.5" << "is negative";
    }

    void refusedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        // No save state at all: the text is refused before any file is opened.
        Quindrel::SaveStatePath = m_dir->filePath(QStringLiteral("missing.st0"));
        // The same text goes to both routines, because the message differs in the limit it names,
        // 255 for a byte and 65535 for a word.
        for (const bool word : {false, true}) {
            try {
                word ? Quindrel::WriteWord(0x0775, text) : Quindrel::WriteByte(0x0779, text);
                QFAIL("the text was taken");
            } catch (const SaveStateError &error) {
                // The arg overload with several strings fills the places in one pass, so a percent
                // sign inside the quoted text would not be taken for another place marker.
                QCOMPARE(error.message(), QStringLiteral("\"%1\" %2; enter a number from 0 to %3.")
                                              .arg(text, reason, word ? QStringLiteral("65535") : QStringLiteral("255")));
            }
        }
        // A refused write must not create the file either.
        QVERIFY(!QFileInfo::exists(Quindrel::SaveStatePath));
    }

    // NaN compares false with everything, so a test for less than zero or above the maximum does
    // not catch it. Infinity is refused, while the finite 1e300 is limited to 255. Minus a tenth
    // is refused although it would round to zero.
    void refusedValue_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
        QTest::newRow("minus one") << -1.0;
        QTest::newRow("minus a tenth") << -0.1;
    }

    void refusedValue()
    {
        QFETCH(double, value);
        QVERIFY_THROWS_EXCEPTION(SaveStateError, Quindrel::WriteByte(0x0779, value));
        QVERIFY_THROWS_EXCEPTION(SaveStateError, Quindrel::WriteWord(0x0775, value));
        QCOMPARE(readFile(m_path), m_original);
    }

    // A long text is cut in the message and ends in an ellipsis, so that a pasted page cannot fill
    // the message box. The ellipsis is not ASCII, which is why the expected text is built from
    // UTF-8.
    void refusedTextQuotesOnlyItsStart()
    {
        try {
            Quindrel::WriteByte(0x0779, QString(5000, QLatin1Char('x')));
            QFAIL("the text was taken");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), QString::fromUtf8("\"xxxxxxxxxxxxxxxxxxxxxxxx\u2026\" is not a number; "
                                                        "enter a number from 0 to 255."));
        }
    }

    // The setUp column is either a keyword that unusableFile turns into a file, or an absolute
    // path that it links to. The reason is the second line of the expected message.
    void unusableFile_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no save state chosen") << "empty" << "No save state is open. Choose one with File > Load.";
        QTest::newRow("missing file") << "missing" << "The file does not exist.";
        QTest::newRow("folder") << "folder" << "It is a folder, not a file.";
        // The minimum of 10135 bytes is 0x2797, so the last required byte is the one at 0x2796,
        // the highest offset these tests read or write. One byte less and that field would be
        // missing.
        QTest::newRow("one byte too short")
            << "short"
            << "It holds 10134 bytes, too few for a Zelda 2 save state (at least 10135): it is cut short, or no save "
               "state. Save the state again in the emulator, or choose another file.";
        QTest::newRow("empty file") << "zero" << "It is empty: perhaps the emulator is writing it right now. Try again "
                                                 "once the emulator has finished saving.";
        // A plain blocking open of a pipe waits for a partner at the other end, so a routine that
        // opened it that way would hang this test instead of failing it.
        QTest::newRow("named pipe") << "fifo" << "It is not an ordinary file.";
        // The device behind the link delivers zeros without end, so a check that just tries to
        // read enough bytes would accept it.
        QTest::newRow("link to a character device") << "chardev" << "It is not an ordinary file.";
        QTest::newRow("block device") << "blockdev" << "It is not an ordinary file.";
        QTest::newRow("dangling link") << "dangling" << "The file does not exist.";
        // Shared by the rows below. These entries look like ordinary files to the system, so the
        // test for an ordinary file does not catch them and they have a reason of their own.
        const QString madeUp = QStringLiteral("It is one of the files in which the system shows its own workings (as "
                                              "in /proc and /sys), not a file that an emulator saved.");
        QTest::newRow("link to /proc/self/mem") << "/proc/self/mem" << madeUp;
        QTest::newRow("link to /proc/self/status") << "/proc/self/status" << madeUp;
        QTest::newRow("link to /sys/kernel/uevent_seqnum") << "/sys/kernel/uevent_seqnum" << madeUp;
    }

    // Every routine refuses the file with a message that names it, and leaves no trace.
    void unusableFile()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        // The bad file lies beside the good one, which lets the end of the test check that the
        // good one was not touched.
        const QString path = m_dir->filePath(QStringLiteral("other.st1"));
        QByteArray before;
        if (setUp == "empty") {
            Quindrel::SaveStatePath.clear();
        } else {
            Quindrel::SaveStatePath = path;
            // For "missing" no branch applies and the path stays unused. The block device is made
            // inside the condition itself, so that branch is entered just when making it failed,
            // and the row is then skipped.
            if (setUp == "folder")
                QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("other.st1")));
            else if (setUp == "short")
                before = m_original.left(SaveStateSize - 1);
            else if (setUp == "zero")
                before = "";
#ifdef Q_OS_WIN
            else if (setUp == "fifo" || setUp == "chardev" || setUp == "blockdev" || setUp == "dangling"
                     || setUp.startsWith(QLatin1Char('/')))
                QSKIP("POSIX only: pipes, devices and links in a folder (Windows' devices: tst_windows).");
#else
            else if (setUp == "fifo")
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else if (setUp == "chardev")
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            else if (setUp == "blockdev" && ::mknod(QFile::encodeName(path).constData(), S_IFBLK | 0666, makedev(7, 0)) != 0)
                QSKIP("Making a block device needs root: scripts/test, run as root, runs this case as root.");
            else if (setUp == "dangling")
                QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.st0")), path));
            else if (setUp.startsWith(QLatin1Char('/')) && !QFileInfo::exists(setUp))
                QSKIP("This system shows no such file.");
            else if (setUp.startsWith(QLatin1Char('/')))
                QVERIFY(QFile::link(setUp, path));
#endif
            if (setUp == "short" || setUp == "zero")
                QVERIFY(writeFile(path, before));
        }

        // Reading and writing share the reason and differ in the first line. The path is shown
        // with the separators of the platform, so the expected text converts it too.
        const QString read = QStringLiteral("Cannot read the save state %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
        const QString write = QStringLiteral("Cannot write to the save state %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
        // Each routine is paired with the message it must give. checkSaveState belongs with the
        // reading ones, since it looks at the file without changing it.
        const std::vector<std::pair<std::function<void()>, QString>> routines{
            {[] { (void)Quindrel::ReadByte(0x0796); }, read},
            {[] { (void)Quindrel::ReadWord(0x0775); }, read},
            {[] { Quindrel::WriteByte(0x0796, 1.0); }, write},
            {[] { Quindrel::WriteWord(0x0775, 1.0); }, write},
            {[] { Quindrel::checkSaveState(Quindrel::SaveStatePath); }, read},
        };
        for (const auto &[routine, message] : routines) {
            try {
                routine();
                QFAIL("the routine did not fail");
            } catch (const SaveStateError &error) {
                // With no path chosen there is no file to name, so the reason stands alone without
                // the first line.
                QCOMPARE(error.message(), setUp == "empty" ? reason : message);
            }
        }

        // Counts the entries to prove that no routine created a file. The good save state makes
        // one; a dangling link adds itself, and a write that followed it would add its target as a
        // third. QDir::System is needed for a broken link to be listed.
        if (setUp == "missing" || setUp == "empty" || setUp == "dangling")
            QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System).size(), setUp == "dangling" ? 2 : 1);
        if (setUp == "short" || setUp == "zero")
            QCOMPARE(readFile(path), before);
        QCOMPARE(readFile(m_path), m_original);
    }

    // Opening for reading must not ask for write access, or a read-only file could not even be
    // viewed. The failed write has to explain the cause and leave the bytes alone.
    void readOnlySaveStateCanBeViewedNotWritten()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: permission bits (Windows' read-only attribute: tst_windows).");
#else
        // Root is not held back by permission bits, so the write would succeed and the test would
        // fail for the wrong reason.
        SKIP_AS_ROOT();
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(Quindrel::ReadByte(0x0796), quint8(m_original[0x2796]));
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), quint8(m_original[0x2775]) * 256 + quint8(m_original[0x2776]));
        try {
            Quindrel::WriteByte(0x0796, 255.0);
            QFAIL("a read-only save state was written");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot write to the save state %1:\nIt is read-only for you. Let yourself "
                                                     "write it (chmod u+w, or its Properties) and save again, or open "
                                                     "a copy of it in a folder of your own.")
                                          .arg(QDir::toNativeSeparators(m_path)));
        }
        QCOMPARE(readFile(m_path), m_original);
#endif
    }

    void unreadableSaveState()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: permission bits.");
#else
        SKIP_AS_ROOT();
        // The owner keeps the right to write but not to read, so the file exists and has its full
        // size, and the refusal can come only from reading it.
        QVERIFY(QFile::setPermissions(m_path, QFile::WriteOwner));
        for (const auto &routine : std::vector<std::function<void()>>{[] { (void)Quindrel::ReadByte(0x0796); },
                                                                       [this] { Quindrel::checkSaveState(m_path); }}) {
            try {
                routine();
                QFAIL("an unreadable save state was read");
            } catch (const SaveStateError &error) {
                QCOMPARE(error.message(), QStringLiteral("Cannot read the save state %1:\nPermission denied.").arg(QDir::toNativeSeparators(m_path)));
            }
        }
#endif
    }

    // A file longer than the minimum is valid. Both writes must change their own field in place
    // and neither may cut the file to the minimum size or drop the last 4096 bytes.
    void longerSaveStateKeepsItsTail()
    {
        m_original = patternedSaveState(SaveStateSize + 4096);
        QVERIFY(writeFile(m_path, m_original));
        Quindrel::WriteByte(0x0796, 16.0);
        Quindrel::WriteWord(0x0775, 1000.0);
        // The fields at 0x2796 and 0x2775 do not overlap, so the two changes can be applied in
        // either order; the second write must keep what the first one stored.
        QByteArray expected = expectedAfter(0x2796, QByteArray(1, char(16)));
        expected.replace(0x2775, 2, QByteArray("\x03\xE8", 2));
        QCOMPARE(readFile(m_path), expected);
    }

    // No routine keeps the save state open after it returns, whether it succeeded or failed.
    void noDescriptorOutlivesAnAccess()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: /proc/self/fd.");
#else
        // Each entry in /proc/self/fd is a link to an open file, given as a resolved path. The
        // save state's path is made canonical as well, because a temporary folder reached through
        // a link would otherwise never match.
        const auto holdsSaveState = [this] {
            const QString canonical = QFileInfo(m_path).canonicalFilePath();
            const QFileInfoList open = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
            return std::any_of(open.cbegin(), open.cend(),
                               [&](const QFileInfo &fd) { return fd.symLinkTarget() == canonical; });
        };
        // Without this check, a system that lacks the folder would give an empty list and the test
        // would pass without having looked at anything.
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/self/fd")));
        (void)Quindrel::ReadByte(0x0796);
        (void)Quindrel::ReadWord(0x0775);
        Quindrel::WriteByte(0x0796, 16.0);
        Quindrel::WriteWord(0x0775, QStringLiteral("1000"));
        Quindrel::checkSaveState(m_path);
        QVERIFY(!holdsSaveState());

        // Now the failing way out: nine bytes are too few, so both calls throw, and the file must
        // be closed while the exception leaves the routine.
        QVERIFY(writeFile(m_path, "too short"));
        QVERIFY_THROWS_EXCEPTION(SaveStateError, (void)Quindrel::ReadByte(0x0796));
        QVERIFY_THROWS_EXCEPTION(SaveStateError, Quindrel::WriteByte(0x0796, 1.0));
        QVERIFY(!holdsSaveState());
#endif
    }

    // The prefix &h is optional in either case, digits may be upper or lower case, and text that
    // is not wholly hexadecimal gives 0 rather than an error.
    void hexToValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("&hFF") << "&hFF" << quint32(255);
        QTest::newRow("&HFF") << "&HFF" << quint32(255);
        QTest::newRow("12345678") << "12345678" << quint32(305419896);
        // The leading 1 is dropped and 23456789 remains, which is 591751049 in decimal.
        QTest::newRow("nine digits keep the rightmost eight") << "123456789" << quint32(591751049);
        QTest::newRow("top bit set is not negative") << "FFFFFFFF" << quint32(4294967295U);
        QTest::newRow("four digits of a word") << "FFFF" << quint32(65535);
        QTest::newRow("lower case") << "abcd" << quint32(0xABCD);
        QTest::newRow("not hexadecimal") << "xyz" << quint32(0);
        // One wrong character spoils the whole text; the valid digits before it do not count as
        // 0x12.
        QTest::newRow("one bad digit") << "12G4" << quint32(0);
        QTest::newRow("blank inside") << "12 4" << quint32(0);
        QTest::newRow("C prefix") << "0x12" << quint32(0);
        QTest::newRow("empty") << "" << quint32(0);
        QTest::newRow("prefix alone") << "&H" << quint32(0);
    }

    void hexToValue()
    {
        QFETCH(QString, text);
        QFETCH(quint32, expected);
        QCOMPARE(Quindrel::HexToValue(text), expected);
    }

    // A negative word stands for the same 16 bits without a sign, so 65536 is added: -1 becomes
    // 65535 and -32768 becomes 32768. Values from 0 up stay as they are.
    void wordToValue_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("expected");
        QTest::newRow("-1") << -1 << 65535;
        QTest::newRow("-32768") << -32768 << 32768;
        QTest::newRow("255") << 255 << 255;
        QTest::newRow("32767") << 32767 << 32767;
        QTest::newRow("0") << 0 << 0;
    }

    void wordToValue()
    {
        QFETCH(int, word);
        QFETCH(int, expected);
        QCOMPARE(int(Quindrel::WordToValue(static_cast<std::int16_t>(word))), expected);
    }
};

// These tests open no window, so a QCoreApplication is enough and no display is needed. The
// include after it brings in the code that moc makes for a Q_OBJECT class defined in a source
// file.
QTEST_GUILESS_MAIN(tst_SaveState)
#include "tst_savestate.moc"
