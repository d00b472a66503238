// The command line: quindrel --show, --set, --check, --backups and --restore run as a program on
// real files in a temporary folder; their output, their refusals and the files they leave are
// compared whole. The mends of the checks, which the page calls too, are called as the core has them.

#include "savestate/commands/commands.h"
#include "tests/support/playstate.h"
#include "tests/support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>

using namespace TestSupport;

namespace {

// The game's battery save: slot 1 holds ZELDA's game (levels 2/2/1, 4 and 4 containers, the Candle,
// 6 crystals left, 1 key, Bagu's note); slot 2 is not in use, slot 3 is empty.
QByteArray batterySave()
{
    // The bytes outside slot 1 get a pattern that repeats after 256 bytes (7, 20, 33 and so on)
    // instead of zeros, so that a write to a wrong place shows when whole files are compared.
    QByteArray bytes(8192, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 13 + 7) & 0xFF);
    // An index into this array is the RAM address minus $0777: the keys at $0793 are index 0x1C,
    // and the last of the 50 bytes is $07A8. Values not set below stay 0.
    QByteArray slot1(50, '\0'); // RAM $0777-$07A8 from 0x1402
    slot1[0x00] = 2;   // $0777
    slot1[0x01] = 2;   // $0778
    slot1[0x02] = 1;   // $0779
    slot1[0x0C] = 4;   // $0783
    slot1[0x0D] = 4;   // $0784
    slot1[0x0E] = 1;   // $0785 Candle
    slot1[0x1C] = 1;   // $0793 keys
    slot1[0x1D] = 6;   // $0794 crystals left
    slot1[0x23] = 0x08; // $079A Bagu's note
    // The letters are tile numbers in a row from A = 0xDA, so Z is 0xDA + 25 = 0xF3; 0xF4 is the
    // blank that fills the name up to 8 letters.
    const QByteArray name("\xF3\xDE\xE5\xDD\xDA\xF4\xF4\xF4", 8); // ZELDA
    slot1.replace(0x2A, 8, name);
    // As many bytes go in as come out, so the file keeps its 8192 bytes and what follows the slot
    // stays in place.
    bytes.replace(0x1402, 50, slot1);
    // Marks slot 1 as in use. The markers lie apart from the slots' values: slot 2's, at 0x1498,
    // is set to 0x00 so that reading that slot is refused.
    bytes[0x1400] = static_cast<char>(0xA5);
    bytes[0x1498] = 0x00;
    bytes[0x173A] = static_cast<char>(0xA5);
    // Slot 3 starts two slots of 50 bytes after slot 1, at 0x1402 + 100 = 0x1466, and its name at
    // index 0x2A in it. Its marker says in use, but eight blanks as the name make the slot count
    // as empty.
    bytes.replace(0x1466 + 0x2A, 8, QByteArray(8, static_cast<char>(0xF4)));
    return bytes;
}

// What one run of the program left behind. The tests expect status 0 for success, 1 when a check
// has findings and 2 for a refusal or an unreadable file.
struct Run
{
    // Stays -1 when the program did not start, ran out of time or crashed, so such a run cannot
    // pass for one of the expected statuses.
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// Most tests here start the built program as its own process and look at its exit status, both
// outputs and the bytes of the files; mend and tablesAsJson call the core directly. The tests with
// a _data slot run once for each row, and init gives each row its own pair of files.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private:
    // Tests write paths as %1/name in their arguments and expected texts, and %1 is filled with
    // this folder when the row runs, because the rows are made without knowing it.
    FreshFolder m_dir;
    QString m_state;
    QString m_battery;

    // Runs quindrel with arguments, %1 in them the temporary folder.
    Run quindrel(const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QStringList filled;
        // Arguments without %1 are passed on as they are, since QString::arg prints a warning when
        // a string has no place to fill. The program gets its arguments as a list, with no shell
        // between, so blanks in the folder's path do no harm.
        for (const QString &argument : arguments)
            filled << (argument.contains(QLatin1String("%1")) ? argument.arg(m_dir.path()) : argument);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUINDREL_PROGRAM), filled);
        Run run;
        // Also false when the program could not be started. A program that hangs is killed after
        // 10 seconds and waited for, so that the QProcess is not destroyed while it still runs;
        // the Run returned then has status -1 and empty outputs.
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
            return run;
        }
        // After a crash exitCode means nothing, so a crash is turned into -1.
        run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        run.out = QString::fromUtf8(program.readAllStandardOutput());
        run.err = QString::fromUtf8(program.readAllStandardError());
#ifdef Q_OS_WIN
        run.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // a console's line ends
        run.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
        return run;
    }

private slots:
    // Both files are written anew before each row, so a row may change them without a trace in the
    // next, and a test that uses one of them can check that the other stayed as it was.
    void init()
    {
        QVERIFY(m_dir.renew());
        m_state = m_dir.filePath(QStringLiteral("zelda2.st0"));
        m_battery = m_dir.filePath(QStringLiteral("zelda2.sav"));
        QVERIFY(writeFile(m_state, consistentState()));
        QVERIFY(writeFile(m_battery, batterySave()));
    }

    // Every value, as the game keeps it, in the table's order; the battery save's slot without
    // what it does not keep. The verbs need no display: a platform that does not exist is no matter.
    void show_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("json");
        // These values are the starting point for the other tables: 2 palaces hold their crystal
        // and 4 crystals are left, which makes 6, and the meters of 90 and 150 points fit 6 and 5
        // containers (191 and 159 at most).
        QTest::newRow("save state") << QStringList{"--show", "%1/zelda2.st0"}
                                    << "{\n  \"file\": \"%1/zelda2.st0\",\n  \"format\": \"NESticle\",\n  \"fields\": {\n"
                                       "    \"experience\": 1000,\n    \"attack_level\": 5,\n    \"magic_level\": 4,\n"
                                       "    \"life_level\": 3,\n    \"shield\": 1,\n    \"jump\": 1,\n    \"life\": 0,\n"
                                       "    \"fairy\": 0,\n    \"fire\": 0,\n    \"reflect\": 0,\n    \"spell\": 0,\n"
                                       "    \"thunder\": 0,\n    \"magic_containers\": 6,\n    \"heart_containers\": 5,\n"
                                       "    \"candle\": 1,\n    \"glove\": 1,\n    \"raft\": 1,\n    \"boots\": 0,\n"
                                       "    \"flute\": 0,\n    \"cross\": 0,\n    \"hammer\": 0,\n    \"magic_key\": 0,\n"
                                       "    \"palace_1\": 1,\n    \"palace_2\": 2,\n    \"palace_3\": 0,\n    \"palace_4\": 0,\n"
                                       "    \"palace_5\": 0,\n    \"palace_6\": 0,\n    \"keys\": 2,\n    \"crystals_left\": 4,\n"
                                       "    \"downward_stab\": false,\n    \"upward_stab\": true,\n    \"lives\": 3,\n"
                                       "    \"magic_points\": 90,\n    \"life_points\": 150,\n    \"trophy\": true,\n"
                                       "    \"mirror\": false,\n    \"bagus_note\": true,\n    \"medicine\": false,\n"
                                       "    \"water_of_life\": false,\n    \"child\": false,\n    \"basement\": false,\n"
                                       "    \"continues\": 2,\n    \"quest\": 0,\n    \"name\": \"LINK\"\n  }\n}\n";
        // Compared with the save state, experience, lives, magic_points and life_points are left
        // out, because their addresses lie below $0777, where the slot begins. A line with the
        // slot's number is added.
        QTest::newRow("battery slot") << QStringList{"--show", "--slot", "1", "%1/zelda2.sav"}
                                      << "{\n  \"file\": \"%1/zelda2.sav\",\n  \"format\": \"the game's battery save\",\n"
                                         "  \"slot\": 1,\n  \"fields\": {\n"
                                         "    \"attack_level\": 2,\n    \"magic_level\": 2,\n    \"life_level\": 1,\n"
                                         "    \"shield\": 0,\n    \"jump\": 0,\n    \"life\": 0,\n    \"fairy\": 0,\n"
                                         "    \"fire\": 0,\n    \"reflect\": 0,\n    \"spell\": 0,\n    \"thunder\": 0,\n"
                                         "    \"magic_containers\": 4,\n    \"heart_containers\": 4,\n    \"candle\": 1,\n"
                                         "    \"glove\": 0,\n    \"raft\": 0,\n    \"boots\": 0,\n    \"flute\": 0,\n"
                                         "    \"cross\": 0,\n    \"hammer\": 0,\n    \"magic_key\": 0,\n    \"palace_1\": 0,\n"
                                         "    \"palace_2\": 0,\n    \"palace_3\": 0,\n    \"palace_4\": 0,\n    \"palace_5\": 0,\n"
                                         "    \"palace_6\": 0,\n    \"keys\": 1,\n    \"crystals_left\": 6,\n"
                                         "    \"downward_stab\": false,\n    \"upward_stab\": false,\n    \"trophy\": false,\n"
                                         "    \"mirror\": false,\n    \"bagus_note\": true,\n    \"medicine\": false,\n"
                                         "    \"water_of_life\": false,\n    \"child\": false,\n    \"basement\": false,\n"
                                         "    \"continues\": 0,\n    \"quest\": 0,\n    \"name\": \"ZELDA\"\n  }\n}\n";
    }

    void show()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, json);
        // The platform plugin named here cannot be loaded, so a verb that created a GUI
        // application would abort instead of printing. Removing DISPLAY also takes away the X
        // server.
        QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
        headless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        headless.remove(QStringLiteral("DISPLAY"));
        const Run run = quindrel(arguments, headless);
        // The error output is compared before the rest, so that a failing run shows its message in
        // the test log and not just a wrong status.
        QCOMPARE(run.err, QString());
        // The path as the program prints it: native separators, each backslash escaped in JSON.
        QString folder = QDir::toNativeSeparators(m_dir.path() + QLatin1Char('/'));
        // Needed where the native separator is a backslash: JSON writes each one as two. Where the
        // separator is a slash this changes nothing.
        folder.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        QCOMPARE(run.out, json.replace(QLatin1String("%1/"), folder));
        QCOMPARE(run.status, 0);
        // The text was compared letter by letter above; parsing it also shows that the expected
        // text itself is valid JSON.
        QJsonParseError error{};
        (void)QJsonDocument::fromJson(run.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    // Without a verb the windows start, also on a file: they need a display, the verbs none.
    void windowsWithoutVerb_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("a file") << QStringList{"%1/zelda2.st0"};
    }

    void windowsWithoutVerb()
    {
        QFETCH(QStringList, arguments);
        QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
        headless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        // The missing platform plugin stands for a machine without a display: Qt then gives up
        // while the GUI application is created, which proves that the program took the way to its
        // windows.
        const Run run = quindrel(arguments, headless);
        QVERIFY2(run.err.contains(QLatin1String("Could not find the Qt platform plugin \"no-such-platform\"")),
                 qPrintable(run.err));
        // Qt ends the program by an abort here, which the helper may report as -1 or as an exit
        // code depending on the system, so any status but 0 will do.
        QVERIFY(run.status != 0);
    }

    // --help names every verb, key, rule and format.
    void help()
    {
        const Run run = quindrel({"--help"});
        QCOMPARE(run.status, 0);
        // A sample from each part of the help, not its whole text. The strings end with the line
        // break, so a line that has grown longer at its end fails too. The message of a failure is
        // the line that was not found.
        for (const char *line : {"Edits Zelda 2's saves: the save states of NESticle, FCEUX, Mednafen, Nestopia, Mesen2 and "
                                 "RetroArch (its Nestopia and FCEUmm cores, also in EmulatorJS), and the game's battery "
                                 "save.\n",
                                 "  quindrel --set [--slot N] FILE KEY=VALUE...\n", "  quindrel --restore FILE COPY\n",
                                 "  experience         Experience\n", "  crystals_left      Rupees\n",
                                 "  name               Name\n", "  meter-over-full      magic or life points above a full "
                                 "meter of the containers (save states only)\n",
                                 "  NESticle                 *.sta *.st0 *.st1 *.st2 *.st3 *.st4 *.st5 *.st6 *.st7 *.st8 "
                                 "*.st9\n",
                                 "  the game's battery save  *.sav *.srm\n"})
            QVERIFY2(run.out.contains(QLatin1String(line)), line);
    }

    // Each key of --set writes its own bytes and no other: the whole file is compared.
    void setEachKey_data()
    {
        // A row pairs the KEY=VALUE text with the file offsets and bytes that must differ from the
        // consistent state afterwards. In this state a RAM address lies at 0x2000 plus the
        // address: $0777 is at 0x2777.
        QTest::addColumn<QString>("assignment");
        QTest::addColumn<Changes>("changes");
        // The largest value that fits the two bytes of the experience. Both become 0xFF, so this
        // row cannot tell their order; the next one does.
        QTest::newRow("experience") << "experience=65535" << Changes{{0x2775, 0xFF}, {0x2776, 0xFF}};
        // 258 is 0x0102, and 0x01 lands at the lower address: the high byte comes first, unlike a
        // little-endian word.
        QTest::newRow("experience 258") << "experience=258" << Changes{{0x2775, 0x01}, {0x2776, 0x02}};
        QTest::newRow("attack_level") << "attack_level=7" << Changes{{0x2777, 7}};
        QTest::newRow("magic_level") << "magic_level=8" << Changes{{0x2778, 8}};
        // Accepted although the game's levels end at 8: --set refuses what does not fit the byte,
        // while values outside the game's own range are left to --check.
        QTest::newRow("life_level") << "life_level=255" << Changes{{0x2779, 255}};
        QTest::newRow("shield") << "shield=0" << Changes{{0x277B, 0}};
        QTest::newRow("jump") << "jump=8" << Changes{{0x277C, 8}};
        QTest::newRow("life") << "life=1" << Changes{{0x277D, 1}};
        QTest::newRow("fairy") << "fairy=1" << Changes{{0x277E, 1}};
        QTest::newRow("fire") << "fire=1" << Changes{{0x277F, 1}};
        QTest::newRow("reflect") << "reflect=1" << Changes{{0x2780, 1}};
        QTest::newRow("spell") << "spell=1" << Changes{{0x2781, 1}};
        QTest::newRow("thunder") << "thunder=8" << Changes{{0x2782, 8}};
        QTest::newRow("magic_containers") << "magic_containers=8" << Changes{{0x2783, 8}};
        QTest::newRow("heart_containers") << "heart_containers=7" << Changes{{0x2784, 7}};
        QTest::newRow("candle") << "candle=0" << Changes{{0x2785, 0}};
        QTest::newRow("glove") << "glove=0" << Changes{{0x2786, 0}};
        QTest::newRow("raft") << "raft=0" << Changes{{0x2787, 0}};
        QTest::newRow("boots") << "boots=1" << Changes{{0x2788, 1}};
        QTest::newRow("flute") << "flute=1" << Changes{{0x2789, 1}};
        QTest::newRow("cross") << "cross=1" << Changes{{0x278A, 1}};
        QTest::newRow("hammer") << "hammer=1" << Changes{{0x278B, 1}};
        QTest::newRow("magic_key") << "magic_key=1" << Changes{{0x278C, 1}};
        QTest::newRow("palace_1") << "palace_1=0" << Changes{{0x278D, 0}};
        QTest::newRow("palace_2") << "palace_2=0" << Changes{{0x278E, 0}};
        QTest::newRow("palace_3") << "palace_3=3" << Changes{{0x278F, 3}};
        QTest::newRow("palace_4") << "palace_4=4" << Changes{{0x2790, 4}};
        QTest::newRow("palace_5") << "palace_5=5" << Changes{{0x2791, 5}};
        QTest::newRow("palace_6") << "palace_6=6" << Changes{{0x2792, 6}};
        QTest::newRow("keys") << "keys=9" << Changes{{0x2793, 9}};
        QTest::newRow("crystals_left") << "crystals_left=0" << Changes{{0x2794, 0}};
        // A flag is one bit of a byte that holds others too. The state has 0x05 here; setting 0x10
        // gives 0x15 and must leave the other bits alone.
        QTest::newRow("downward_stab") << "downward_stab=true" << Changes{{0x2796, 0x15}};
        // From the same 0x05, clearing 0x04 gives 0x01. The lowest bit belongs to neither stab and
        // has to survive both rows.
        QTest::newRow("upward_stab") << "upward_stab=false" << Changes{{0x2796, 0x01}};
        QTest::newRow("lives") << "lives=9" << Changes{{0x2700, 9}};
        QTest::newRow("magic_points") << "magic_points=191" << Changes{{0x2773, 191}};
        QTest::newRow("life_points") << "life_points=0" << Changes{{0x2774, 0}};
        QTest::newRow("trophy") << "trophy=false" << Changes{{0x2798, 0x03}};
        QTest::newRow("mirror") << "mirror=1" << Changes{{0x2799, 0x41}};
        // The byte starts as 0x0A. Clearing the note's 0x08 leaves 0x02, and setting the
        // medicine's 0x40 in the next row gives 0x4A, with the note still set. The flags also take
        // 1 and 0 for true and false.
        QTest::newRow("bagus_note") << "bagus_note=0" << Changes{{0x279A, 0x02}};
        QTest::newRow("medicine") << "medicine=true" << Changes{{0x279A, 0x4A}};
        QTest::newRow("water_of_life") << "water_of_life=true" << Changes{{0x279B, 0x01}};
        QTest::newRow("child") << "child=true" << Changes{{0x279C, 0x20}};
        QTest::newRow("basement") << "basement=true" << Changes{{0x279D, 0x08}};
        QTest::newRow("continues") << "continues=255" << Changes{{0x279F, 255}};
        QTest::newRow("quest") << "quest=2" << Changes{{0x27A0, 2}};
        // Small letters are stored as capitals, and all 8 places are used. The row also covers the
        // three kinds of sign beside letters: \"-\" is 0xF6, the digit 2 is 0xD2 and \".\" is
        // 0xCF.
        QTest::newRow("name") << "name=zelda-2." << Changes{{0x27A1, 0xF3}, {0x27A2, 0xDE}, {0x27A3, 0xE5},
                                                             {0x27A4, 0xDD}, {0x27A5, 0xDA}, {0x27A6, 0xF6},
                                                             {0x27A7, 0xD2}, {0x27A8, 0xCF}};
        // A shorter name must be filled up with blanks, or AB over LINK would read ABNK. Four
        // bytes change: A and B, then 0xF4 over N and K; the last four places were blank already.
        QTest::newRow("name shorter") << "name=AB" << Changes{{0x27A1, 0xDA}, {0x27A2, 0xDB}, {0x27A3, 0xF4},
                                                               {0x27A4, 0xF4}};
        // The test splits this text at the blanks into four arguments of one run. The values also
        // agree with each other: 4 palaces hold their crystal then, and 2 crystals are left.
        QTest::newRow("several in one Save") << "keys=0 crystals_left=2 palace_3=3 palace_4=4"
                                             << Changes{{0x2793, 0}, {0x2794, 2}, {0x278F, 3}, {0x2790, 4}};
    }

    void setEachKey()
    {
        QFETCH(QString, assignment);
        QFETCH(Changes, changes);
        // Splitting at blanks means that no row can hold a value with a blank in it, such as a
        // name of two words.
        const Run run = quindrel(QStringList{"--set", "%1/zelda2.st0"} + assignment.split(u' '));
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 0);
        // The expected file is built from the untouched state and the row's changes, so a stray
        // byte anywhere in the file fails the row, not just a wrong value at the named offsets.
        QCOMPARE(readFile(m_state), changed(consistentState(), changes));
    }

    // A slot of the battery save takes what it keeps, at 0x1402 + address - $0777 for slot 1.
    void setBatterySlot()
    {
        // Takes a byte at the very start of the slot, the name near its end and a flag between
        // them, so that a wrong base or a wrong slot would show at once.
        const Run run = quindrel({"--set", "--slot", "1", "%1/zelda2.sav", "attack_level=8", "name=LINK", "child=1"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        // The name at $07A1 is at 0x1402 + 0x2A = 0x142C and the child's flag at $079C is at
        // 0x1402 + 0x25 = 0x1427. LINK is one letter shorter than ZELDA, so the byte at 0x1430
        // turns from A into the blank 0xF4.
        QCOMPARE(readFile(m_battery), changed(batterySave(), {{0x1402, 8}, {0x142C, 0xE5}, {0x142D, 0xE2},
                                                              {0x142E, 0xE7}, {0x142F, 0xE4}, {0x1430, 0xF4}, {0x1427, 0x20}}));
        // Saving a battery slot must leave the save state beside it in the folder alone.
        QCOMPARE(readFile(m_state), consistentState());
    }

    // A refusal writes nothing, in either file, and says why on the error output; exit status 2.
    void refusals_data()
    {
        // The message is the text after the program's name and before the line end. A path is
        // written as %1/name in it, which the test fills in.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString state = QStringLiteral("%1/zelda2.st0");
        const QString battery = QStringLiteral("%1/zelda2.sav");
        // Rupees is the caption that goes with the key crystals_left; captions are not taken as
        // keys.
        QTest::newRow("unknown key") << QStringList{"--set", state, "rupees=1"}
                                     << "\"rupees\" names no value that Quindrel edits.";
        // 256 is the first number that no longer fits one byte. It has to be refused, not cut down
        // to 0.
        QTest::newRow("above a byte") << QStringList{"--set", state, "attack_level=256"}
                                      << "attack_level: 256 is more than 255; enter a number from 0 to 255.";
        QTest::newRow("above a word") << QStringList{"--set", state, "experience=65536"}
                                      << "experience: 65536 is more than 65535; enter a number from 0 to 65535.";
        QTest::newRow("no number") << QStringList{"--set", state, "keys=two"}
                                   << "keys: \"two\" is not a number; enter a number from 0 to 255.";
        // A number with a fraction is neither rounded nor cut at the point, and it gets a message
        // other than the one for text that is no number.
        QTest::newRow("a fraction") << QStringList{"--set", state, "keys=1.5"}
                                    << "keys: \"1.5\" is not a whole number; enter a number from 0 to 255.";
        QTest::newRow("negative") << QStringList{"--set", state, "lives=-1"}
                                  << "lives: \"-1\" is negative; enter a number from 0 to 255.";
        QTest::newRow("flag") << QStringList{"--set", state, "trophy=yes"}
                              << "trophy: \"yes\" is neither true nor false; enter true, false, 1 or 0.";
        QTest::newRow("name grid") << QStringList{"--set", state, "name=LINK!"}
                                   << "name: \"!\" is not in the game's name grid, which has the letters A to Z, the "
                                      "digits 0 to 9, the blank, \"-\" and \".\".";
        QTest::newRow("name too long") << QStringList{"--set", state, "name=ABCDEFGHI"}
                                       << "name: \"ABCDEFGHI\" is longer than the game's 8 letters.";
        // The first assignment alone would be fine. The bad second one must stop it too, so all
        // values have to be judged before the first byte is written.
        QTest::newRow("all or none") << QStringList{"--set", state, "attack_level=3", "keys=300"}
                                     << "keys: 300 is more than 255; enter a number from 0 to 255.";
        // With two values for one key it is open which is meant, so neither the first nor the last
        // wins.
        QTest::newRow("twice") << QStringList{"--set", state, "keys=1", "keys=2"} << "keys is given twice.";
        QTest::newRow("no value") << QStringList{"--set", state, "keys"}
                                  << "\"keys\" is no KEY=VALUE; nothing was written.";
        QTest::newRow("no values") << QStringList{"--set", state}
                                   << "usage: quindrel --set [--slot N] FILE KEY=VALUE...";
        // The experience is at $0775 and $0776, just below the slot's first byte at $0777, so a
        // slot has no place for it.
        QTest::newRow("battery keeps no Experience")
            << QStringList{"--set", "--slot", "1", battery, "experience=5"}
            << "experience: The game's battery save keeps no Experience: the game starts it afresh when a slot is "
               "continued.";
        QTest::newRow("battery keeps no lives") << QStringList{"--set", "--slot", "1", battery, "keys=3", "lives=5"}
                                                << "lives: The game's battery save keeps no Lives: the game starts "
                                                   "it afresh when a slot is continued.";
        // The keys at $0793 are still inside the short file, but the name at $07A1 is beyond its
        // end. The keys must not be written either, although they could be.
        QTest::newRow("a state cut short") << QStringList{"--set", "%1/short.st0", "keys=1", "name=LINK"}
                                           << "name: This save state is cut short: it ends before the byte of the "
                                              "player's name.";
        // An empty value means eight blanks. In a save state that is a name like others, but in a
        // slot it is the very sign by which slot 3 of the test's battery save counts as empty.
        QTest::newRow("blank name in a slot")
            << QStringList{"--set", "--slot", "1", battery, "name="}
            << "name: a name of blanks only makes a slot of the battery save empty in the game's eyes, and the game "
               "would offer it for a new game. Type at least one letter, digit, \"-\" or \".\".";
        // The slot is not guessed, even though slot 1 is the one slot here that holds a game.
        QTest::newRow("battery without a slot")
            << QStringList{"--set", battery, "keys=1"}
            << "Cannot read the save state %1/zelda2.sav: It is a battery save: choose one of its three slots.";
        QTest::newRow("slot not in use")
            << QStringList{"--show", "--slot", "2", battery}
            << "Cannot read the save state %1/zelda2.sav: Slot 2 is not in use: its marker is 0x00, not 0xA5. Choose "
               "another slot, or let the game save this one again.";
        // Slot 3 carries the marker 0xA5, so it passes the test that slot 2 fails and is refused
        // for its blank name instead.
        QTest::newRow("empty slot") << QStringList{"--set", "--slot", "3", battery, "keys=1"}
                                    << "Cannot read the save state %1/zelda2.sav: Slot 3 is empty. Choose a slot that "
                                       "holds a game.";
        // Refused for the number itself: the message speaks of the option and does not name the
        // file.
        QTest::newRow("slot 4") << QStringList{"--show", "--slot", "4", battery}
                                << "--slot takes 1, 2 or 3, the slots of a battery save.";
        // The other way round from a battery save without a slot: a slot given for a file that has
        // none is an error too, not an option to be passed over.
        QTest::newRow("slot of a state") << QStringList{"--set", "--slot", "1", state, "keys=1"}
                                         << "Cannot read the save state %1/zelda2.st0: It is a save state of NESticle, "
                                            "which has no slots: leave out the slot.";
        QTest::newRow("no such file") << QStringList{"--show", "%1/nothing.st0"}
                                      << "Cannot read the save state %1/nothing.st0: The file does not exist.";
        QTest::newRow("no save state") << QStringList{"--check", "%1/notes.txt"}
                                       << "Cannot read the save state %1/notes.txt: It is no file that Quindrel reads: "
                                          "neither its name nor its first bytes are those of a save state of FCEUX, "
                                          "Mednafen, Nestopia, RetroArch, Mesen2 or NESticle, or of the game's battery "
                                          "save. Choose one of those.";
        QTest::newRow("bad option") << QStringList{"--show", "--bogus", state} << "Unknown option 'bogus'.";
        QTest::newRow("two verbs") << QStringList{"--show", "--check", state}
                                   << "--show and --check cannot go together: give one verb.";
        QTest::newRow("backups take no slot") << QStringList{"--backups", "--slot", "1", battery}
                                              << "--backups takes no slot; usage: quindrel --backups FILE";
        // The battery save exists and can be read, but it is no copy made of this state, so
        // --restore must not put it in the state's place. The path appears twice in the message,
        // and both places are filled.
        QTest::newRow("no copy of the file") << QStringList{"--restore", state, battery}
                                             << "%1/zelda2.sav is not one of the copies of %1/zelda2.st0 (quindrel "
                                                "--backups lists them); nothing was put back.";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // This file and the short state below serve one row each, but are written for all rows so
        // that the rows need no setup of their own.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "not a save\n"));
        const QByteArray cutShort = patternedSaveState(); // the RAM up to the stab byte, $0796
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("short.st0")), cutShort));
        const Run run = quindrel(arguments);
        // The whole message goes through toNativeSeparators, not just its path, so a row's text
        // may have a slash in its paths and nowhere else; on Windows another slash would turn into
        // a backslash.
        QCOMPARE(run.err, QStringLiteral("quindrel: ")
                              + QDir::toNativeSeparators(message.replace(QLatin1String("%1"), m_dir.path()))
                              + QLatin1Char('\n'));
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 2);
        // All three saves are compared after each refusal, whichever of them the row named, so a
        // refusal that wrote to a wrong file is found as well.
        QCOMPARE(readFile(m_state), consistentState());
        QCOMPARE(readFile(m_battery), batterySave());
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("short.st0"))), cutShort);
    }

    // Each rule on a state made to break it, one line per finding; the consistent state and the
    // slot have none.
    void check_data()
    {
        // A row changes as little as it can, since one changed byte can break several rules at
        // once. The lines stand in the order in which the program must print them.
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("consistent") << Changes{} << QStringList{};
        // One value just above the range and one just below it: both ends are checked, and each
        // level gets a line of its own.
        QTest::newRow("level-range")
            << Changes{{0x2777, 9}, {0x2779, 0}}
            << QStringList{"level-range: attack_level (Weapon Power) is 9, outside the game's 1 to 8: the game never "
                           "sets such a level, and draws a level as one tile, so that 10 and above show as letters.",
                           "level-range: life_level (Max Life) is 0, outside the game's 1 to 8: the game never sets "
                           "such a level, and draws a level as one tile, so that 10 and above show as letters."};
        // 3 x 32 - 1 = 95 points is the full meter here. The state's 90 magic points still fit
        // below it, so meter-over-full stays silent.
        QTest::newRow("container-range")
            << Changes{{0x2783, 3}}
            << QStringList{"container-range: magic_containers (Current Magi Pwr) is 3, outside the game's 4 to 8: the "
                           "game's full meter, containers x 32 - 1 in 8 bits, is then 95 points."};
        QTest::newRow("keys-range") << Changes{{0x2793, 10}}
                                    << QStringList{"keys-range: keys (Keys) is 10, outside the game's 0 to 9: the game "
                                                   "never gives more."};
        // One byte breaks two rules: 7 is above 6, and with the 2 crystals placed it makes 9. Once
        // all 6 are placed, 9 - 6 = 3 would be left over, which is the number in the second line.
        QTest::newRow("crystals-range")
            << Changes{{0x2794, 7}}
            << QStringList{"crystals-range: crystals_left (Rupees) is 7, outside the game's 0 to 6: the game starts "
                           "with 6 and counts down as each is placed; it draws the count as one tile, and the Great "
                           "Palace's barrier stays while the count is not 0.",
                           "crystal-count: 2 palace(s) hold their crystal and crystals_left (Rupees) is 7, together "
                           "9, not the game's 6: once every palace holds its crystal, 3 are still left, and the Great "
                           "Palace's barrier stays while any is."};
        // The opposite case to a surplus: 2 placed and 3 left make 5, so 6 - 5 = 1 palace goes
        // without a crystal. The value 3 itself is in range, so crystals-range says nothing.
        QTest::newRow("crystal-count")
            << Changes{{0x2794, 3}}
            << QStringList{"crystal-count: 2 palace(s) hold their crystal and crystals_left (Rupees) is 3, together "
                           "5, not the game's 6: the game refuses to place a crystal when none is left, so 1 "
                           "palace(s) can never take theirs."};
        // A wrong number still counts as a placed crystal, so 2 palaces and 4 crystals left still
        // make 6 and no crystal-count line follows.
        QTest::newRow("palace-byte")
            << Changes{{0x278E, 5}}
            << QStringList{"palace-byte: palace_2 (Palace 2) is 5; placing the crystal stores the palace's number, 2. "
                           "The game counts any byte but 0 as placed."};
        QTest::newRow("palace-item")
            << Changes{{0x2786, 0}}
            << QStringList{"palace-item: palace 2 holds its crystal, but glove (Glove) is 0: the game turns a palace "
                           "to stone only while its item is held too, so this one stays standing."};
        // With 5 heart containers the full meter is 5 x 32 - 1 = 159, so 160 is the first value
        // above it.
        QTest::newRow("meter-over-full")
            << Changes{{0x2774, 160}}
            << QStringList{"meter-over-full: life_points (Life points) is 160, more than a full meter of 5 containers "
                           "holds (159): the game never fills a meter past full."};
        // The state has 6 magic containers, one less than the 7 that the basement needs.
        QTest::newRow("basement-containers")
            << Changes{{0x279D, 0x08}}
            << QStringList{"basement-containers: basement (Basement open) is set with 6 magic containers: the game "
                           "opens New Kasuto's basement only when a magic container is picked up with 7 or more."};
        // The same flag with exactly 7 containers has no finding, which fixes the limit from the
        // other side.
        QTest::newRow("basement with 7") << Changes{{0x279D, 0x08}, {0x2783, 7}} << QStringList{};
        QTest::newRow("quest-value")
            << Changes{{0x27A0, 3}}
            << QStringList{"quest-value: quest (Quest) is 3; the game keeps 0, 1 or 2. It compares this byte with 1 "
                           "when a slot starts, so this one starts no second quest."};
        // Both bad letters are told in one line, since the name is one value. Letters count from
        // 1: the offset 0x27A3 is two after the name's first byte, so it is letter 3.
        QTest::newRow("name-tiles")
            << Changes{{0x27A3, 0x41}, {0x27A8, 0x00}}
            << QStringList{"name-tiles: name (Name): letter 3 is tile 0x41, letter 8 is tile 0x00, which the game's "
                           "name grid lacks; the game draws the tile as it is, and Quindrel shows it as \"?\"."};
        // 10 is the first value above the range; 9 would pass.
        QTest::newRow("lives-range") << Changes{{0x2700, 10}}
                                     << QStringList{"lives-range: lives (Lives) is 10, outside the game's 0 to 9: the "
                                                    "game draws lives as one tile, so that above 9 they show as "
                                                    "letters."};
    }

    void check()
    {
        QFETCH(Changes, changes);
        QFETCH(QStringList, lines);
        QVERIFY(writeFile(m_state, changed(consistentState(), changes)));
        const Run run = quindrel({"--check", "%1/zelda2.st0"});
        QCOMPARE(run.err, QString());
        QString expected;
        // The program puts the path, a colon and a blank before each finding, as it would be
        // needed to tell several files apart.
        for (const QString &line : lines)
            expected += m_dir.filePath(QStringLiteral("zelda2.st0: ")) + line + QLatin1Char('\n');
        QCOMPARE(run.out, QDir::toNativeSeparators(expected));
        // Status 1 means that the file was read and has findings, so a script can tell it from a
        // failure, which gives 2.
        QCOMPARE(run.status, lines.isEmpty() ? 0 : 1);
    }

    // A mend changes the bytes of its findings and no other, in one Save; a finding without a sure
    // mend says why and writes nothing.
    void mend_data()
    {
        // The key is empty where all findings of the rule are to be mended, and the error is empty
        // where the mend must succeed. Rows that expect an error have the same changes in broken
        // and mended: the file must stay as it was.
        QTest::addColumn<Changes>("broken");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Changes>("mended");
        QTest::addColumn<QString>("error");
        // Clamping goes to the nearer end of the range: 9 falls to 8 and 0 rises to 1, both in the
        // one call.
        QTest::newRow("level clamped") << Changes{{0x2777, 9}, {0x2779, 0}} << "level-range" << ""
                                       << Changes{{0x2777, 8}, {0x2779, 1}} << "";
        // The same two findings as above, but the key picks life_level, so the attack level must
        // stay at 9.
        QTest::newRow("one level of two") << Changes{{0x2777, 9}, {0x2779, 0}} << "level-range" << "life_level"
                                          << Changes{{0x2777, 9}, {0x2779, 1}} << "";
        QTest::newRow("containers clamped") << Changes{{0x2784, 9}} << "container-range" << ""
                                            << Changes{{0x2784, 8}} << "";
        QTest::newRow("keys clamped") << Changes{{0x2793, 12}} << "keys-range" << "" << Changes{{0x2793, 9}} << "";
        // The count is cut from 9 to 6 and no further, although 2 placed crystals and 6 left make
        // 8: a mend follows its own rule and leaves crystal-count to the next one.
        QTest::newRow("crystals clamped") << Changes{{0x2794, 9}} << "crystals-range" << ""
                                          << Changes{{0x2794, 6}} << "";
        // Here 3 palaces hold their crystal (1, 2 and 4) and 1 is left. The palaces are taken as
        // right and the count is worked out from them: 6 - 3 = 3.
        QTest::newRow("crystals counted") << Changes{{0x2794, 1}, {0x2790, 4}} << "crystal-count" << ""
                                          << Changes{{0x2794, 3}, {0x2790, 4}} << "";
        // 0x80 is not 0, so the crystal counts as placed; the mend stores the palace's own number,
        // 1, rather than 0.
        QTest::newRow("palace numbered") << Changes{{0x278D, 0x80}} << "palace-byte" << ""
                                         << Changes{{0x278D, 1}} << "";
        // 6 magic containers hold 6 x 32 - 1 = 191 points, so 250 is lowered to that.
        QTest::newRow("meter filled") << Changes{{0x2773, 250}} << "meter-over-full" << ""
                                      << Changes{{0x2773, 191}} << "";
        QTest::newRow("lives clamped") << Changes{{0x2700, 255}} << "lives-range" << "" << Changes{{0x2700, 9}} << "";
        // Giving back the glove and taking away the crystal would both make the state consistent,
        // so the mend refuses to choose.
        QTest::newRow("palace item") << Changes{{0x2786, 0}} << "palace-item" << "" << Changes{{0x2786, 0}}
                                     << "No mend: either the crystal or glove may be the wrong one.";
        QTest::newRow("basement") << Changes{{0x279D, 0x08}} << "basement-containers" << "" << Changes{{0x279D, 0x08}}
                                  << "No mend: either the basement or magic_containers may be the wrong one.";
        QTest::newRow("quest") << Changes{{0x27A0, 7}} << "quest-value" << "" << Changes{{0x27A0, 7}}
                               << "No mend: which quest the game was in cannot be told from the file.";
        QTest::newRow("name") << Changes{{0x27A1, 0}} << "name-tiles" << "" << Changes{{0x27A1, 0}}
                              << "No mend: the name meant cannot be told; type one in the Quest editor.";
        // Asking for a rule that the file does not break is an error with its own text, not a
        // silent success.
        QTest::newRow("nothing found") << Changes{} << "keys-range" << "" << Changes{}
                                       << "The file has no finding of keys-range.";
    }

    void mend()
    {
        QFETCH(Changes, broken);
        QFETCH(QString, rule);
        QFETCH(QString, key);
        QFETCH(Changes, mended);
        QFETCH(QString, error);
        QVERIFY(writeFile(m_state, changed(consistentState(), broken)));
        // Called in the test's own process, so the answer comes as a value and there is no exit
        // status or error output to compare.
        const Quindrel::Commands::Outcome outcome = Quindrel::Commands::mend(m_state, 0, rule, key);
        QCOMPARE(outcome.error, error);
        // Compared in the rows with an error too: there it shows that the refused mend wrote
        // nothing.
        QCOMPARE(readFile(m_state), changed(consistentState(), mended));
    }

    // --backups lists the copies that the Saves made, newest first; --restore puts one back and
    // keeps the file as it was as a copy too.
    void backupsAndRestore()
    {
        // A file of this test's own: the suite's program keeps its copies for its whole run.
        const QString kept = m_dir.filePath(QStringLiteral("kept.st0"));
        QVERIFY(writeFile(kept, consistentState()));
        // A Save keeps a copy of the file as it was before. So this one copies the untouched state
        // and the next one the state with 7 keys, while the 8 keys are in the file alone.
        QCOMPARE(quindrel({"--set", "%1/kept.st0", "keys=7"}).status, 0);
        QCOMPARE(quindrel({"--set", "%1/kept.st0", "keys=8"}).status, 0);
        // Time, size and path; the copy's bytes show that the path is the copy's.
        static const QRegularExpression line(QStringLiteral(
            R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?Z)\t10240\t([^\t\n]+[/\\]Quindrel[/\\]backups[/\\][^\t\n]+\.st0)$)"));
        Run run = quindrel({"--backups", "%1/kept.st0"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QStringList lines = run.out.split(u'\n');
        // The output ends with a line break, so splitting two lines gives three parts, the last of
        // them empty. The size is checked before at() is used, which must not be called beyond the
        // end.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), QString());
        const QRegularExpressionMatch newer = line.match(lines.at(0));
        const QRegularExpressionMatch older = line.match(lines.at(1));
        QVERIFY2(newer.hasMatch() && older.hasMatch(), qPrintable(run.out));
        // Times in this form can be compared as text. Equal ones are allowed, because the two
        // Saves may follow each other very quickly.
        QVERIFY(newer.captured(1) >= older.captured(1));
        // The contents tell which copy is which, independent of the times: the last line listed
        // has to be the state before the first Save.
        QCOMPARE(readFile(older.captured(2)), consistentState());
        QCOMPARE(readFile(newer.captured(2)), changed(consistentState(), {{0x2793, 7}}));

        // The path is handed back just as --backups printed it, which shows that its output can be
        // used as the COPY argument.
        run = quindrel({"--restore", "%1/kept.st0", older.captured(2)});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 0);
        QCOMPARE(readFile(kept), consistentState());
        run = quindrel({"--backups", "%1/kept.st0"});
        lines = run.out.split(u'\n');
        // Three copies and the empty last part: restoring added one copy and removed neither of
        // the two others.
        QCOMPARE(lines.size(), 4);
        const QRegularExpressionMatch beforeRestore = line.match(lines.at(0));
        QVERIFY2(beforeRestore.hasMatch(), qPrintable(run.out));
        // The newest copy has the 8 keys that were in the file until the restore, so the restore
        // can itself be taken back.
        QCOMPARE(readFile(beforeRestore.captured(2)), changed(consistentState(), {{0x2793, 8}}));
    }

    // The tables that the page builds its form from: every key in the command line's order, each
    // with its place, editor, control, ranges and meaning; and the formats.
    void tablesAsJson()
    {
        QJsonParseError error{};
        // If the text were no JSON array, array() would give an empty one; the parse error is
        // checked first, so that a failure points to the text and not to the missing keys.
        const QJsonArray values = QJsonDocument::fromJson(Quindrel::Commands::fieldTableJson().toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QStringList keys;
        for (const auto &value : values)
            keys << value.toObject().value(QLatin1String("key")).toString();
        // The order is compared as well as the names. It is the order in which --show prints the
        // values, and the positions used below depend on it.
        QCOMPARE(keys, QStringList({"experience", "attack_level", "magic_level", "life_level", "shield", "jump", "life",
                                    "fairy", "fire", "reflect", "spell", "thunder", "magic_containers",
                                    "heart_containers", "candle", "glove", "raft", "boots", "flute", "cross", "hammer",
                                    "magic_key", "palace_1", "palace_2", "palace_3", "palace_4", "palace_5",
                                    "palace_6", "keys", "crystals_left", "downward_stab", "upward_stab", "lives",
                                    "magic_points", "life_points", "trophy", "mirror", "bagus_note", "medicine",
                                    "water_of_life", "child", "basement", "continues", "quest", "name"}));
        // Addresses as JSON numbers: $0777 is 1911, $0796 1942.
        QCOMPARE(values.at(1).toObject(),
                 QJsonDocument::fromJson("{\"key\": \"attack_level\", \"caption\": \"Weapon Power\","
                                         " \"editor\": \"Statistics\", \"control\": \"number\","
                                         " \"address\": 1911, \"mask\": 0, \"minimum\": 0, \"maximum\": 255,"
                                         " \"game\": {\"minimum\": 1, \"maximum\": 8}, \"checked\": 0,"
                                         " \"meaning\": \"Attack level: 1 to 8 in the game.\"}")
                     .object());
        // The experience fills two bytes, so its limit is 65535 where the one-byte values have
        // 255.
        QCOMPARE(values.at(0)[QLatin1String("maximum")].toInt(), 65535);
        // Position 30 is a flag. Its mask 16 is the bit 0x10 that --set changes for this key,
        // whereas the level above has mask 0 because it takes up its whole byte. A flag has no
        // range of the game's, hence the null.
        QCOMPARE(values.at(30).toObject(),
                 QJsonDocument::fromJson("{\"key\": \"downward_stab\", \"caption\": \"Downward Stab\","
                                         " \"editor\": \"Stabs\", \"control\": \"flag\", \"address\": 1942,"
                                         " \"mask\": 16, \"minimum\": 0, \"maximum\": 1, \"game\": null,"
                                         " \"checked\": 0, \"meaning\": \"The Downward Stab technique.\"}")
                     .object());

        // Just two formats are looked up, wherever they stand in the array, so adding another
        // format does not break this test.
        const QJsonArray formats = QJsonDocument::fromJson(Quindrel::Commands::formatTableJson().toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(formats.contains(QJsonDocument::fromJson("{\"name\": \"Nestopia\", \"patterns\": [\"*.nst\"]}").object()));
        QVERIFY(formats.contains(
            QJsonDocument::fromJson("{\"name\": \"the game's battery save\", \"patterns\": [\"*.sav\","
                                    " \"*.srm\"]}").object()));
    }

    // Several files are checked each; one that cannot be read is said on the error output, and
    // makes the status 2. A battery save's lines name the slot.
    void checkSeveralFiles()
    {
        // One more key than the game allows gives a single finding, so that each reading of the
        // file adds exactly one line.
        QVERIFY(writeFile(m_state, changed(consistentState(), {{0x2793, 10}})));
        const QString line = m_dir.filePath(QStringLiteral("zelda2.st0: keys-range: keys (Keys) is 10, outside the "
                                                           "game's 0 to 9: the game never gives more.\n"));
        // The unreadable file stands between two readable ones: the check has to go on after it.
        // The same file given twice is also checked twice, so its line appears two times.
        Run run = quindrel({"--check", "%1/zelda2.st0", "%1/nothing.st0", "%1/zelda2.st0"});
        QCOMPARE(run.out, QDir::toNativeSeparators(line + line));
        QCOMPARE(run.err, QDir::toNativeSeparators(
                              QStringLiteral("quindrel: Cannot read the save state %1/nothing.st0: The file does not "
                                             "exist.\n")
                                  .arg(m_dir.path())));
        // There are findings and a failure in this run, and the failure decides the status: 2, not
        // 1.
        QCOMPARE(run.status, 2);

        // The slot as batterySave makes it has no findings: no palace holds a crystal yet and all
        // 6 are left.
        run = quindrel({"--check", "--slot", "1", "%1/zelda2.sav"});
        QCOMPARE(run.out, QString());
        QCOMPARE(run.status, 0);
        // 0x1402 + 0x1C = 0x141E is the byte of the keys, and the crystals left follow at 0x141F.
        QVERIFY(writeFile(m_battery, changed(batterySave(), {{0x141E, 12}, {0x141F, 5}})));
        run = quindrel({"--check", "--slot", "1", "%1/zelda2.sav"});
        // With no crystal placed and 5 left the sum is 5, so 1 palace would go without. The path
        // stands in both lines, and the one arg call fills both places.
        QCOMPARE(run.out, QDir::toNativeSeparators(QStringLiteral("%1/zelda2.sav (slot 1): keys-range: keys (Keys) is 12, "
                                                                  "outside the game's 0 to 9: "
                                         "the game never gives more.\n"
                                         "%1/zelda2.sav (slot 1): crystal-count: 0 palace(s) hold their crystal and "
                                         "crystals_left (Rupees) is 5, together 5, not the game's 6: the game refuses to "
                                         "place a crystal when none is left, so 1 palace(s) can never take theirs.\n")
                              .arg(m_dir.path())));
        QCOMPARE(run.err, QString());
        // All files could be read this time, so the findings alone set the status.
        QCOMPARE(run.status, 1);
    }
};

// Starts the tests with a QCoreApplication: this program opens no window itself, so it can run
// without a display, as the verbs it tests must.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
