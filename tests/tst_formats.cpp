// Every format on the real files that its emulator wrote: each field read against the values
// the test ROM leaves in RAM, each field written and the file decoded again, here with zlib
// directly, to show that only those bytes changed and that the emulator's own checks (zlib and
// gzip checksums, the sizes in the headers) still hold. Then the files each format refuses, and
// saves that fail or are cut off halfway, which must leave the original.

#include "savestate/backups.h"
#include "savestate/batterysave.h"
#include "savestate/fieldmap.h"
#include "savestate/quindrel.h"
#include "savestate/savestatefile.h"
#include "tests/support/testsupport.h"
#include "tests/support/zlibstreams.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <array>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace TestSupport;
using Quindrel::SaveStateError;
using Quindrel::SaveStateFile;

namespace {

// The CPU RAM that the test ROM leaves: markers at both ends, Experience 03 E8, then 05 and
// 0x83 + k from $0778 to $0796, and zeros elsewhere.
QByteArray testRomRam()
{
    QByteArray ram(0x800, '\0');
    ram.replace(0x0000, 8, QByteArray::fromHex("DEADBEEF01234567"));
    ram[0x0775] = 0x03;
    ram[0x0776] = static_cast<char>(0xE8);
    ram[0x0777] = 0x05;
    for (int k = 0; k <= 30; ++k)
        ram[0x0778 + k] = static_cast<char>(0x83 + k);
    ram.replace(0x07F8, 8, QByteArray::fromHex("89ABCDEFFEEDFACE"));
    return ram;
}

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(bytes.at(at + i));
    return value;
}

void setU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i, value >>= 8)
        bytes[at + i] = static_cast<char>(value & 0xFF);
}

QByteArray unpack(const QByteArray &packed, int windowBits)
{
    return Zlib::unpack(packed, windowBits);
}

// A Nestopia state at start whose RAM chunk (at ram, flag byte 1) is compressed, as a stored one.
QByteArray storedNestopia(QByteArray state, qsizetype start, qsizetype ram)
{
    const quint32 length = u32(state, ram + 4);
    if (state.at(ram + 8) != 1)
        return state;
    const QByteArray raw = unpack(state.mid(ram + 9, length - 1), 15);
    if (raw.size() != 0x800)
        return {};
    state.replace(ram + 8, length, '\0' + raw);
    const qint64 grown = 0x801 - qint64(length);
    for (const qsizetype header : {ram, qsizetype(start + 24), start}) // RAM, CPU, NST
        setU32(state, header + 4, static_cast<quint32>(u32(state, header + 4) + grown));
    return state;
}

struct Decoded
{
    QByteArray data; // as a stored file of the format would hold it
    qsizetype ram;   // where CPU RAM $0000 lies in data
    QString fault;   // what the emulator's own checks would refuse, if anything
};

// The file decoded as its emulator would, with the checks that the emulator makes on loading.
Decoded decode(const QString &name, const QByteArray &file)
{
    if (name.endsWith(".fcs") || name.endsWith(".fc3")) {
        const bool stored = u32(file, 12) == 0xFFFFFFFF;
        const QByteArray payload = stored ? file.mid(16) : unpack(file.mid(16, u32(file, 12)), 15);
        QString fault;
        if (payload.size() != qsizetype(u32(file, 4)))
            fault = "payload size";
        if (!stored && qsizetype(u32(file, 12)) != file.size() - 16)
            fault = "compressed size";
        QByteArray header = file.left(16);
        setU32(header, 12, 0xFFFFFFFF); // as a stored state's header
        return {header + payload, 0x5D, fault};
    }
    if (name.endsWith(".mc0")) {
        const QByteArray data = file.startsWith("\x1F\x8B") ? unpack(file, 31) : file;
        return {data, 0x2A182, data.size() == qsizetype(u32(data, 20)) ? QString() : "total size"};
    }
    if (name.endsWith(".nst")) {
        const QByteArray data = storedNestopia(file, 0, 47);
        return {data, 0x38, u32(file, 4) == quint32(file.size() - 8) ? QString() : "state length"};
    }
    // RetroArch: RZIP around it, or not; the core's state in the MEM block at 16.
    QByteArray data = file;
    QString fault;
    if (file.startsWith("#RZIPv\x01#")) {
        data.clear();
        for (qsizetype at = 20; at < file.size(); at += 4 + u32(file, at))
            data += unpack(file.mid(at + 4, u32(file, at)), 15);
        if (data.size() != qsizetype(u32(file, 12)) || u32(file, 16) != 0)
            fault = "RZIP total size";
    }
    const quint32 memory = u32(data, 12);
    if (u32(data, 16 + 4) != memory - 8)
        fault = "core state length";
    const qsizetype end = 16 + memory + (-qsizetype(memory) & 7);
    if (data.mid(end, 4) != "END ")
        fault = "END block";
    QByteArray core = storedNestopia(data.mid(16, memory), 0, 47);
    data = data.left(12) + QByteArray(4, '\0') + core + QByteArray(-core.size() & 7, '\0') + data.mid(end);
    setU32(data, 12, static_cast<quint32>(core.size()));
    return {data, 0x48, fault};
}

// A new value for every field: 0x40 and up, Experience 0x1234.
std::vector<std::pair<Quindrel::Field, int>> newValues()
{
    std::vector<std::pair<Quindrel::Field, int>> values;
    values.reserve(Quindrel::FieldMap.size());
    int next = 0x40;
    for (const Quindrel::Field &field : Quindrel::FieldMap)
        values.emplace_back(field, field.width == 2 ? 0x1234 : next++);
    return values;
}

} // namespace

class tst_Formats : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // A copy of a fixture in the test's folder, as the current save state.
    [[nodiscard]] QString copyOf(const QString &fixture, const QString &as = {})
    {
        QString path = m_dir->filePath(as.isEmpty() ? QFileInfo(fixture).fileName() : as);
        if (!copyFixture(fixture, path))
            return {};
        Quindrel::SaveStatePath = path;
        Quindrel::SaveStateSlot = 0;
        return path;
    }

    [[nodiscard]] QStringList folderEntries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
    }

    void realFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::newRow("FCEUX, stored") << "fceux-2.6.5_lua.fcs" << "FCEUX";
        QTest::newRow("FCEUX, zlib") << "fceux-2.6.5_hotkey.fc3" << "FCEUX";
        QTest::newRow("Mednafen, gzip") << "mednafen-1.29.0_gzip.mc0" << "Mednafen";
        QTest::newRow("Mednafen, stored") << "mednafen-1.29.0_raw.mc0" << "Mednafen";
        QTest::newRow("Nestopia, stored RAM") << "nestopia-1.52.0_f5.nst" << "Nestopia";
        QTest::newRow("Nestopia, zlib RAM") << "nestopia-zlib-ram.nst" << "Nestopia";
        QTest::newRow("RetroArch, stored") << "retroarch-1.14.0_nestopia_auto.state" << "RetroArch";
        QTest::newRow("RetroArch, RZIP") << "retroarch-1.14.0_nestopia_rzip.state" << "RetroArch";
        QTest::newRow("RetroArch, zlib RAM") << "retroarch-zlib-ram.state" << "RetroArch";
    }

    // Every field reads as the test ROM left it.
    void realFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        const QString path = copyOf("emulator-states/" + file);
        QVERIFY(!path.isEmpty());
        const QByteArray before = readFile(path);
        {
            SaveStateFile state(path, 0, SaveStateFile::Access::Read);
            QCOMPARE(state.format().name(), format);
            const QByteArray ram = testRomRam();
            for (const Quindrel::Field &field : Quindrel::FieldMap) {
                const int expected = field.width == 1 ? quint8(ram.at(field.address))
                                                      : quint8(ram.at(field.address)) * 256 + quint8(ram.at(field.address + 1));
                QCOMPARE(state.readNumber(field), expected);
            }
        }
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), 1000);
        QCOMPARE(int(Quindrel::ReadByte(0x0796)), 0xA1);
        QCOMPARE(readFile(path), before); // reading changes nothing
    }

    void writingChangesOnlyTheFields_data() { realFiles_data(); }

    // Every field written in one save: decoded again, the file differs from the original only in
    // those bytes, and still passes its emulator's checks.
    void writingChangesOnlyTheFields()
    {
        QFETCH(QString, file);
        const QString path = copyOf("emulator-states/" + file);
        QVERIFY(!path.isEmpty());
        const Decoded before = decode(file, readFile(path));
        QVERIFY2(before.fault.isEmpty(), qPrintable(before.fault));
        QCOMPARE(before.data.mid(before.ram, 0x800), testRomRam());
        {
            SaveStateFile state(path, 0, SaveStateFile::Access::Write);
            for (const auto &[field, value] : newValues())
                state.stage(field, value);
            state.commit();
        }
        const Decoded after = decode(file, readFile(path));
        QVERIFY2(after.fault.isEmpty(), qPrintable(after.fault));
        QByteArray expected = before.data;
        expected.replace(before.ram + 0x0775, 2, QByteArray::fromHex("1234"));
        for (int address = 0x0777, value = 0x40; address <= 0x0796; ++address) {
            if (address == 0x077A || (address >= 0x078D && address <= 0x0792) || address == 0x0795)
                continue; // not fields of the map
            expected[before.ram + address] = static_cast<char>(value++);
        }
        QCOMPARE(after.data.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(after.data.at(i) == expected.at(i), qPrintable(QStringLiteral("byte 0x%1 of the decoded data").arg(i, 0, 16)));
        QCOMPARE(folderEntries(), QStringList{file}); // no temporary file is left
        // The file is as new, also to Quindrel.
        QCOMPARE(int(Quindrel::ReadWord(0x0775)), 0x1234);
        QCOMPARE(int(Quindrel::ReadByte(0x0796)), 0x57); // the last of the 24 byte fields
    }

    void recognisedByContentNotName_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("as");
        QTest::addColumn<QString>("format");
        QTest::newRow("FCEUX named .st0") << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda.st0" << "FCEUX";
        QTest::newRow("Mednafen named .sav") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "zelda.sav" << "Mednafen";
        QTest::newRow("Nestopia named .state") << "emulator-states/nestopia-1.52.0_f5.nst" << "zelda.state" << "Nestopia";
        QTest::newRow("battery save named .st1") << "zelda2-three-slots.sav" << "zelda.st1" << "the game's battery save";
    }

    void recognisedByContentNotName()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, as);
        QFETCH(QString, format);
        const QString path = copyOf(fixture, as);
        QVERIFY(!path.isEmpty());
        QCOMPARE(Quindrel::checkSaveState(path, 1).name(), format);
    }

    // A file whose content does not hold what it should: refused with the file and the reason;
    // the file is left as it was.
    void refusals_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("as");
        QTest::addColumn<QByteArray>("damage"); // offset:hex bytes, or "cut:N" to keep N bytes
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("reason");
        const QString fceux = "emulator-states/fceux-2.6.5_hotkey.fc3";
        QTest::newRow("FCEUX, damaged zlib") << fceux << "" << QByteArray("100:0000000000") << 0
                                             << "Its compressed data is damaged.";
        QTest::newRow("FCEUX, cut short") << fceux << "" << QByteArray("cut:400") << 0
                                          << "It is cut short: it holds 400 bytes, and its header announces 764.";
        QTest::newRow("FCEUX, no RAM chunk") << "emulator-states/fceux-2.6.5_lua.fcs" << "" << QByteArray("85:58")
                                             << 0 << "It holds no RAM chunk of the CPU.";
        QTest::newRow("FCEUX, RAM chunk of 2047") << "emulator-states/fceux-2.6.5_lua.fcs" << ""
                                                  << QByteArray("89:FF07") << 0
                                                  << "Its RAM chunk holds 2047 bytes, not 2048.";
        QTest::newRow("FCEUX magic, nothing else") << "emulator-states/fceux-2.6.5_lua.fcs" << "x.st0"
                                                   << QByteArray("cut:20") << 0
                                                   << "It is cut short: it holds 20 bytes, and its header announces 79296.";
        QTest::newRow("Mednafen, damaged gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0" << ""
                                                << QByteArray("500:00000000") << 0 << "Its compressed data is damaged.";
        QTest::newRow("Mednafen, cut gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "" << QByteArray("cut:600")
                                            << 0 << "Its compressed data is damaged.";
        QTest::newRow("Mednafen, cut short") << "emulator-states/mednafen-1.29.0_raw.mc0" << "" << QByteArray("cut:173000")
                                             << 0 << "It holds no RAM record of the CPU.";
        QTest::newRow("Nestopia, no RAM chunk") << "emulator-states/nestopia-1.52.0_f5.nst" << ""
                                                << QByteArray("47:58") << 0 << "It holds no RAM chunk of the CPU.";
        QTest::newRow("Nestopia, RAM of 1024") << "emulator-states/nestopia-1.52.0_f5.nst" << ""
                                               << QByteArray("55:02") << 0 << "Its RAM chunk holds 2048 bytes, not 2048.";
        QTest::newRow("Nestopia, damaged zlib RAM") << "emulator-states/nestopia-zlib-ram.nst" << ""
                                                    << QByteArray("60:00000000") << 0 << "Its compressed data is damaged.";
        QTest::newRow("RetroArch, cut short") << "emulator-states/retroarch-1.14.0_nestopia_auto.state" << ""
                                              << QByteArray("cut:1000") << 0
                                              << "It holds no state of the emulated machine (no MEM block).";
        QTest::newRow("RetroArch, RZIP chunk of 4 GB") << "emulator-states/retroarch-1.14.0_nestopia_rzip.state" << ""
                                                       << QByteArray("20:F0FFFFFF") << 0
                                                       << "It is cut short: it ends before the data it announces.";
        QTest::newRow("RetroArch, damaged RZIP") << "emulator-states/retroarch-1.14.0_nestopia_rzip.state" << ""
                                                 << QByteArray("40:0000000000") << 0 << "Its compressed data is damaged.";
        QTest::newRow("battery save of 8191 bytes") << "zelda2-three-slots.sav" << "" << QByteArray("cut:8191") << 1
                                                    << "It holds 8191 bytes; a battery save of Zelda 2 holds 8192.";
        QTest::newRow("slot being saved") << "zelda2-three-slots.sav" << "" << QByteArray("5272:5A") << 2
                                          << "Slot 2 is not in use: its marker is 0x5A, not 0xA5.";
        QTest::newRow("slot of a new game") << "zelda2-three-slots.sav" << "" << QByteArray("5120:00") << 1
                                            << "Slot 1 is not in use: its marker is 0x00, not 0xA5.";
        QTest::newRow("empty slot") << "zelda2-three-slots.sav" << "" << QByteArray() << 3 << "Slot 3 is empty.";
    }

    void refusals()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, as);
        QFETCH(QByteArray, damage);
        QFETCH(int, slot);
        QFETCH(QString, reason);
        const QString path = copyOf(fixture, as);
        QVERIFY(!path.isEmpty());
        QByteArray bytes = readFile(path);
        if (damage.startsWith("cut:")) {
            bytes.truncate(damage.mid(4).toInt());
        } else if (!damage.isEmpty()) {
            const QList<QByteArray> parts = damage.split(':');
            const QByteArray patch = QByteArray::fromHex(parts[1]);
            bytes.replace(parts[0].toInt(), patch.size(), patch);
        }
        QVERIFY(writeFile(path, bytes));

        for (const auto access : {SaveStateFile::Access::Read, SaveStateFile::Access::Write}) {
            try {
                SaveStateFile state(path, slot, access);
                state.stage(Quindrel::Fields::Keys, 9);
                state.commit();
                QFAIL("the file was taken");
            } catch (const SaveStateError &error) {
                const QString verb = access == SaveStateFile::Access::Read ? "Cannot read the save state "
                                                                           : "Cannot write to the save state ";
                QCOMPARE(error.message(), verb + path + ":\n" + reason);
            }
        }
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(folderEntries().size(), 1);
    }

    void batterySlots()
    {
        const QString path = copyOf("zelda2-three-slots.sav");
        QVERIFY(!path.isEmpty());
        const auto found = Quindrel::readBatterySlots(path);
        QCOMPARE(found[0].playerName, QStringLiteral("LINK"));
        QCOMPARE(found[1].playerName, QStringLiteral("ZELDA 2"));
        QCOMPARE(found[2].playerName, QString());
        QCOMPARE(found[0].usable(), true);
        QCOMPARE(found[1].usable(), true);
        QCOMPARE(found[2].usable(), false);
        QCOMPARE(Quindrel::playerNameFromTiles(QByteArray::fromHex("D0D9DAF3F400FF")), QStringLiteral("09AZ ??"));
    }

    // A slot's fields lie at its main copy + address - $0777; the other slots, the markers and
    // the rest of the 8 KB stay as they were.
    void batterySlotFields_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("copy");
        QTest::newRow("slot 1") << 1 << 0x1402;
        QTest::newRow("slot 2") << 2 << 0x1434;
    }

    void batterySlotFields()
    {
        QFETCH(int, slot);
        QFETCH(int, copy);
        const QString path = copyOf("zelda2-three-slots.sav");
        QVERIFY(!path.isEmpty());
        const QByteArray before = readFile(path);
        QByteArray expected = before;
        {
            SaveStateFile state(path, slot, SaveStateFile::Access::Write);
            QVERIFY(!state.holds(Quindrel::Fields::Experience));
            QCOMPARE(state.readByte(Quindrel::Fields::WeaponPower), quint8(0x10 * slot));
            QCOMPARE(state.readByte(Quindrel::Fields::StabTechniques), quint8(0x10 * slot + 0x1F));
            for (const auto &[field, value] : newValues()) {
                if (field.address == 0x0775)
                    continue;
                state.stage(field, value);
                expected[copy + field.address - 0x0777] = static_cast<char>(value);
            }
            state.commit();
        }
        QCOMPARE(readFile(path), expected);

        Quindrel::SaveStatePath = path;
        Quindrel::SaveStateSlot = slot;
        try {
            (void)Quindrel::ReadWord(0x0775);
            QFAIL("a battery save gave an Experience");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot read the save state " + path
                                          + ":\nIt is the game's battery save, which keeps no Experience.");
        }
    }

    // A save of a compressed file that cannot write its new copy leaves the file as it was, and
    // says why: a folder that takes no new file, a file-size limit below the new copy.
    void failedReplaceLeavesTheOriginal_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "folder"
                                          << "Quindrel writes a compressed save state anew beside the old one, and its "
                                             "folder refuses that: Permission denied.";
        QTest::newRow("file-size limit") << "limit"
                                         << "It lies beyond the largest file this system lets Quindrel write (see ulimit -f).";
    }

    void failedReplaceLeavesTheOriginal()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        if (fault == "folder")
            SKIP_AS_ROOT();
        const QString path = copyOf("emulator-states/mednafen-1.29.0_gzip.mc0");
        QVERIFY(!path.isEmpty());
        const QByteArray before = readFile(path);
        QString message;
        if (fault == "folder") {
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
            try {
                Quindrel::WriteByte(0x0793, 5.0);
            } catch (const SaveStateError &error) {
                message = error.message();
            }
        } else {
            Quindrel::WriteByte(0x0793, 0.0); // the first write of the run makes the backup copy
            const QByteArray saved = readFile(path);
            QVERIFY(saved != before);
            // In a child, so that the lowered limit and the ignored signal end with it.
            std::array<int, 2> pipe{};
            QCOMPARE(::pipe(pipe.data()), 0);
            const pid_t child = ::fork();
            if (child == 0) {
                // Quindrel keeps the file-size signal from ending the program, as main() does.
                Quindrel::setUpProcess();
                const rlimit limit{512, 512};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                QByteArray text;
                try {
                    Quindrel::WriteByte(0x0793, 5.0);
                } catch (const SaveStateError &error) {
                    text = error.message().toUtf8();
                }
                (void)::write(pipe[1], text.constData(), static_cast<size_t>(text.size()));
                ::_exit(0);
            }
            ::close(pipe[1]);
            QByteArray text(4096, '\0');
            const ssize_t got = ::read(pipe[0], text.data(), static_cast<size_t>(text.size()));
            ::close(pipe[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY(WIFEXITED(status));
            message = QString::fromUtf8(text.left(got > 0 ? got : 0));
        }
        QCOMPARE(message, "Cannot write to the save state " + path + ":\n" + reason);
        if (fault == "folder")
            QCOMPARE(readFile(path), before);
        else
            QCOMPARE(Quindrel::ReadByte(0x0793), quint8(0));
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(folderEntries(), QStringList{"mednafen-1.29.0_gzip.mc0"});
    }

    // A save killed at any moment leaves the file whole: the old bytes or the new, never a mix.
    void killedSaveLeavesAWholeFile()
    {
        const quint32 seed = 20261222;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString path = copyOf("emulator-states/mednafen-1.29.0_raw.mc0", "big.mc0");
        QVERIFY(!path.isEmpty());
        // A large compressed file, so that a save takes long enough to be cut off inside.
        const QByteArray packed = Zlib::pack(readFile(path), Zlib::GzipWindow, 9);
        QVERIFY(writeFile(path, packed));
        // How long a whole save takes here; the kills fall anywhere in it and a little after.
        QElapsedTimer clock;
        clock.start();
        Quindrel::WriteByte(0x0793, 0.0);
        const qint64 saveMicroseconds = std::max<qint64>(clock.nsecsElapsed() / 1000, 100);
        qInfo("a save takes %lld us", saveMicroseconds);
        int cutOff = 0;
        int whileWriting = 0;
        for (int round = 0; round < 40; ++round) {
            const QByteArray before = readFile(path);
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    Quindrel::WriteByte(0x0793, static_cast<double>(round + 1));
                } catch (const SaveStateError &) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            ::usleep(static_cast<useconds_t>(random.bounded(static_cast<int>(saveMicroseconds * 3 / 2) + 1000)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            cutOff += WIFSIGNALED(status) ? 1 : 0;
            const QByteArray after = readFile(path);
            const Decoded decoded = decode("big.mc0", after);
            QVERIFY2(decoded.fault.isEmpty() && !decoded.data.isEmpty(), qPrintable(QString("round %1").arg(round)));
            QVERIFY(after == before || quint8(decoded.data.at(decoded.ram + 0x0793)) == round + 1);
            // A cut-off save may leave its temporary file; the save state itself is whole.
            for (const QString &name : folderEntries()) {
                if (name != "big.mc0") {
                    QVERIFY(QFile::remove(m_dir->filePath(name)));
                    ++whileWriting;
                }
            }
        }
        qInfo("%d of 40 saves were cut off by the kill, %d while writing the new file", cutOff, whileWriting);
        // Else the kills fell before or after the saves, and the test showed nothing.
        QVERIFY2(cutOff >= 8, "too few saves were cut off");
    }

    // Before the first write of a run, a copy of the file goes to the backups folder; the newest
    // 20 copies of a file are kept.
    void backupsBeforeTheFirstWriteOfARun()
    {
        const QString data = m_dir->filePath(QStringLiteral("data"));
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("emulator-states/fceux-2.6.5_hotkey.fc3", "zelda.fc3");
        QVERIFY(!path.isEmpty());
        const QByteArray original = readFile(path);
        Quindrel::WriteByte(0x0793, 5.0);
        Quindrel::WriteByte(0x0793, 6.0);
        // A folder for the file, named after it and its path; copies named after the time in UTC.
        const QDir root(data + QStringLiteral("/Quindrel/backups"));
        const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(QRegularExpression(R"(^zelda\.fc3-[0-9a-f]{16}$)").match(folders[0]).hasMatch(), qPrintable(folders[0]));
        const QDir backups(root.filePath(folders[0]));
        QStringList copies = backups.entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.fc3$)").match(copies[0]).hasMatch(),
                 qPrintable(copies[0]));
        QCOMPARE(readFile(backups.filePath(copies[0])), original);
        QCOMPARE(folderEntries(), QStringList({"data", "zelda.fc3"})); // nothing beside the save state

        for (int run = 0; run < 24; ++run) {
            Quindrel::Backups::startNewRun();
            Quindrel::WriteByte(0x0793, static_cast<double>(run));
        }
        copies = backups.entryList(QDir::Files, QDir::Name);
        QCOMPARE(copies.size(), 20);
        // The newest holds what the file held before the last run's write: 22.
        Quindrel::SaveStatePath = backups.filePath(copies.last());
        QCOMPARE(Quindrel::ReadByte(0x0793), quint8(22));
    }

    void failedBackupStopsTheWrite()
    {
        const QString data = m_dir->filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(writeFile(data + QStringLiteral("/Quindrel"), "a file where the folder should be"));
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("zelda2-three-slots.sav");
        QVERIFY(!path.isEmpty());
        Quindrel::SaveStateSlot = 1;
        const QByteArray before = readFile(path);
        try {
            Quindrel::WriteByte(0x0793, 5.0);
            QFAIL("written without a copy");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot write to the save state " + path
                                          + ":\nQuindrel keeps a copy of each save state before it first changes it, and "
                                            "could not make one in " + data + "/Quindrel/backups: The folder cannot be "
                                            "made. Nothing was written.");
        }
        QCOMPARE(readFile(path), before);
    }

    // Another program rewrites the file over and over: cut to 0, then a whole state of 'y' bytes,
    // and again cut to 0, then 4 KB of 'x', shorter than where the stab byte lies. A save that
    // races it must never leave its own byte past the other program's data, which would show as
    // a file longer than 4 KB with a hole of zeros after the 'x' bytes.
    void racingRewriterGetsItsLengthBack()
    {
        const QString path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        Quindrel::SaveStateSlot = 0;
        Quindrel::WriteByte(0x0796, 1.0); // the run's backup copy, made before the race
        const QByteArray whole(0x2797, 'y');
        const QByteArray shortOne(4096, 'x');
        const pid_t child = ::fork();
        if (child == 0) {
            int fd = -1;
            do
                fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            while (fd < 0 && errno == EINTR);
            for (;;) {
                for (const QByteArray *content : {&whole, &shortOne}) {
                    (void)::ftruncate(fd, 0);
                    // Retried, also where the suite runs with its calls interrupted.
                    while (::pwrite(fd, content->constData(), static_cast<size_t>(content->size()), 0) < 0 && errno == EINTR) {
                    }
                    ::usleep(20);
                }
            }
        }
        const auto stop = qScopeGuard([child] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        });
        int takenBack = 0;
        int refused = 0;
        int lengthened = 0;
        for (int save = 0; save < 4000; ++save) {
            try {
                Quindrel::WriteByte(0x0796, 1.0);
            } catch (const SaveStateError &error) {
                takenBack += error.message().contains(QLatin1String("Another program cut it short")) ? 1 : 0;
                refused += error.message().contains(QLatin1String("Another program changed it")) ? 1 : 0;
            }
            // With the other program held still, the file is either its own or lengthened by a save.
            ::kill(child, SIGSTOP);
            ::waitpid(child, nullptr, WUNTRACED);
            const QByteArray now = readFile(path);
            ::kill(child, SIGCONT);
            lengthened += now.size() > 4096 && now.at(5000) == '\0' ? 1 : 0;
        }
        qInfo("4000 saves: %d found it cut short as they wrote, %d found it changed before they wrote", takenBack,
              refused);
        QCOMPARE(lengthened, 0);
        // Else the race never met a save, and the test showed nothing.
        QVERIFY2(takenBack + refused >= 20, "too few saves met the other program");
    }

    // A file changed by another program between reading and saving is not overwritten.
    void fileChangedMeanwhileIsNotOverwritten()
    {
        const QString path = copyOf("emulator-states/fceux-2.6.5_hotkey.fc3");
        QVERIFY(!path.isEmpty());
        SaveStateFile state(path, 0, SaveStateFile::Access::Write);
        state.stage(Quindrel::Fields::Keys, 9);
        const QByteArray theirs = readFile(testData("emulator-states/fceux-2.6.5_hotkey.fc3")) + "!";
        QVERIFY(writeFile(path, theirs));
        try {
            state.commit();
            QFAIL("the changed file was overwritten");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot write to the save state " + path
                                          + ":\nAnother program changed it while Quindrel read it; nothing was written.");
        }
        QCOMPARE(readFile(path), theirs);
    }
};

QTEST_GUILESS_MAIN(tst_Formats)
#include "tst_formats.moc"
