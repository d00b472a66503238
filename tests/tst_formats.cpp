// Every format on the real files that its emulator wrote: each field read against the values
// the test ROM leaves in RAM, each field written and the file decoded again, here with zlib
// directly, to show that only those bytes changed and that the emulator's own checks (zlib and
// gzip checksums, the sizes in the headers) still hold. Then the files each format refuses, and
// saves that fail or are cut off halfway, which must leave the original.

#include "savestate/system/backups.h"
#include "savestate/document/batteryslots.h"
#include "savestate/game/fieldmap.h"
#include "savestate/formats/formats.h"
#include "savestate/formats/records.h"
#include "savestate/document/quindrel.h"
#include "savestate/document/savestatefile.h"
#include "tests/support/testsupport.h"
#include "tests/support/zlibstreams.h"
#include "fuzz/formatcontract.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QXmlStreamReader>

#include <array>
#include <cerrno>
#include <limits>
#include <map>
#include <csignal>
#include <memory>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
    if (name.endsWith(".mss")) {
        // After the 15-byte header, the screenshot and the ROM's name: the flag, both sizes, zlib.
        qsizetype at = 15 + 20 + u32(file, 15 + 16);
        at += 4 + u32(file, at);
        const QByteArray data = unpack(file.mid(at + 9, u32(file, at + 5)), 15);
        QString fault;
        if (file.at(at) != 1 || data.size() != qsizetype(u32(file, at + 1)))
            fault = "inflated size";
        if (at + 9 + qsizetype(u32(file, at + 5)) != file.size())
            fault = "compressed size";
        return {file.left(at + 1) + data, at + 1 + 0x963, fault};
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
    const qsizetype end = 16 + memory + (-qsizetype(memory) & 7);
    if (data.mid(end, 4) != "END ")
        fault = "END block";
    if (data.mid(16, 4) == QByteArray("FCS\xFF", 4)) { // FCEUmm's blob: its payload after 16 bytes
        if (u32(data, 16 + 4) != memory - 16)
            fault = "FCEUmm payload size";
        return {data, 0x6D, fault};
    }
    if (u32(data, 16 + 4) + 8 > memory) // EmulatorJS's MEM block holds 8 bytes more than the state
        fault = "core state length";
    QByteArray core = storedNestopia(data.mid(16, memory), 0, 47);
    data = data.left(12) + QByteArray(4, '\0') + core + QByteArray(-core.size() & 7, '\0') + data.mid(end);
    setU32(data, 12, static_cast<quint32>(core.size()));
    return {data, 0x48, fault};
}


QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    setU32(bytes, 0, value);
    return bytes;
}

// Every gzip member of file, one after the other, as gzip -dc and Mednafen read them; empty when
// one is damaged. rest is what follows the last member.
QByteArray unpackMembers(const QByteArray &file, QByteArray *rest = nullptr)
{
    QByteArray data;
    qsizetype at = 0;
    while (at + 1 < file.size() && file.at(at) == '\x1F' && file.at(at + 1) == '\x8B') {
        z_stream stream{};
        inflateInit2(&stream, Zlib::GzipWindow);
        QByteArray out(1 << 20, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.constData() + at));
        stream.avail_in = static_cast<uInt>(file.size() - at);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_FINISH);
        out.truncate(static_cast<qsizetype>(stream.total_out));
        at += static_cast<qsizetype>(stream.total_in);
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            return {};
        data += out;
    }
    if (rest)
        *rest = file.mid(at);
    return data;
}

// A RetroArch state wrapped in RZIP of chunks of chunkSize bytes, as RetroArch wraps it.
QByteArray rzipOf(const QByteArray &state, quint32 chunkSize)
{
    QByteArray file = QByteArray("#RZIPv\x01#", 8) + le32(chunkSize) + le32(quint32(state.size())) + le32(0);
    for (qsizetype at = 0; at < state.size(); at += chunkSize) {
        const QByteArray packed = Zlib::pack(state.mid(at, chunkSize), Zlib::ZlibWindow);
        file += le32(quint32(packed.size())) + packed;
    }
    return file;
}

// The decoded data after newValues() were written: only the fields' bytes differ.
QByteArray withNewValues(QByteArray data, qsizetype ram)
{
    data.replace(ram + 0x0775, 2, QByteArray::fromHex("1234"));
    int value = 0x40;
    for (int address = 0x0777; address <= 0x0796; ++address) {
        if (address == 0x077A || (address >= 0x078D && address <= 0x0792) || address == 0x0795)
            continue; // not fields of the first editors
        data[ram + address] = static_cast<char>(value++);
    }
    // Then the quest's: lives, the points, the palaces, six towns' flags, continues, quest, name.
    for (const int address : {0x0700, 0x0773, 0x0774, 0x078D, 0x078E, 0x078F, 0x0790, 0x0791, 0x0792, 0x0798, 0x0799,
                              0x079A, 0x079B, 0x079C, 0x079D, 0x079F, 0x07A0, 0x07A1, 0x07A2, 0x07A3, 0x07A4, 0x07A5,
                              0x07A6, 0x07A7, 0x07A8})
        data[ram + address] = static_cast<char>(value++);
    return data;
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


// A MIME type as resources/quindrel-mime.xml declares it.
struct MimeType
{
    QStringList globs;
    QList<QByteArray> magics;
};

// The string of a magic's value, its \xNN escapes decoded as shared-mime-info does.
QByteArray unescapedMagic(const QString &value)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'\\' && value.mid(i + 1, 1) == u"x") {
            bytes += static_cast<char>(value.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            bytes += value.at(i).toLatin1();
        }
    }
    return bytes;
}

// Used where the build fills in the desktop's files (not in a cross build).
[[maybe_unused]] std::map<QString, MimeType> mimeTypesOf(const QByteArray &xml)
{
    std::map<QString, MimeType> types;
    QXmlStreamReader reader(xml);
    QString type;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        if (name == u"mime-type")
            type = reader.attributes().value("type").toString();
        else if (name == u"glob")
            types[type].globs << reader.attributes().value("pattern").toString();
        else if (name == u"match")
            types[type].magics << unescapedMagic(reader.attributes().value("value").toString());
    }
    return reader.hasError() ? std::map<QString, MimeType>{} : types;
}

QString sourceFile(const QString &path)
{
    return QStringLiteral(QUINDREL_TEST_DATA "/../../") + path;
}

#ifdef QUINDREL_FILLED_FILES
// A desktop file as the build filled it in from the table of formats.
QString filledFile(const QString &name)
{
    return QStringLiteral(QUINDREL_FILLED_FILES "/") + name;
}
#endif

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

    // Every field of the file at path reads as the test ROM left it.
    static void verifyTestRomFields(const QString &path)
    {
        SaveStateFile state(path, 0, SaveStateFile::Access::Read);
        const QByteArray ram = testRomRam();
        for (const Quindrel::Field &field : Quindrel::FieldMap) {
            const int expected = field.width == 1 ? quint8(ram.at(field.address))
                                                  : quint8(ram.at(field.address)) * 256 + quint8(ram.at(field.address + 1));
            QCOMPARE(state.readNumber(field), expected);
        }
    }

    // Every field of newValues() written in one save.
    static void writeNewValues(const QString &path)
    {
        SaveStateFile state(path, 0, SaveStateFile::Access::Write);
        for (const auto &[field, value] : newValues())
            state.stage(field, value);
        state.commit();
    }

    // What opening path for reading, then for writing, says; empty when both open it.
    [[nodiscard]] static QStringList refusalsOf(const QString &path)
    {
        QStringList messages;
        for (const auto access : {SaveStateFile::Access::Read, SaveStateFile::Access::Write}) {
            try {
                SaveStateFile state(path, 0, access);
                state.stage(Quindrel::Fields::Keys, 9);
                state.commit();
            } catch (const SaveStateError &error) {
                messages << error.message();
            }
        }
        return messages;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        const QStringList changed = takeEnvironmentChanges();
        QVERIFY2(changed.isEmpty(), qPrintable("not put back: " + changed.join(", ")));
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
    }

    // The open dialog lists every name that the emulators give their files, and no other.
    void openDialogPatterns()
    {
        QCOMPARE(Quindrel::saveFileNamePatterns(),
                 QStringList({"*.fcs",   "*.fc0",   "*.fc1",   "*.fc2",   "*.fc3",   "*.fc4",   "*.fc5",   "*.fc6",
                              "*.fc7",   "*.fc8",   "*.fc9",   "*.mc0",   "*.mc1",   "*.mc2",   "*.mc3",   "*.mc4",
                              "*.mc5",   "*.mc6",   "*.mc7",   "*.mc8",   "*.mc9",   "*.nst",   "*.state", "*.state.auto",
                              "*.state1", "*.state2", "*.state3", "*.state4", "*.state5", "*.state6", "*.state7",
                              "*.state8", "*.state9", "*.mss",   "*.sav",   "*.srm",   "*.sta",   "*.st0",   "*.st1",   "*.st2",
                              "*.st3",   "*.st4",   "*.st5",   "*.st6",   "*.st7",   "*.st8",   "*.st9"}));
    }

    // The MIME types that the desktop installs say of each format what the format table says:
    // its globs, its magics; and the desktop entry opens exactly those types.
    void mimeFilesMatchTheFormatTable()
    {
#ifndef QUINDREL_FILLED_FILES
        QSKIP("A cross-build fills in no desktop files.");
#else
        const std::map<QString, MimeType> declared = mimeTypesOf(readFile(filledFile("quindrel-mime.xml")));
        QVERIFY(!declared.empty());
        QStringList tableTypes;
        for (const Quindrel::SaveFormat *format : Quindrel::formats()) {
            const Quindrel::FormatDescription &description = format->description();
            if (description.mimeType.isEmpty())
                continue;
            tableTypes << description.mimeType;
            const auto found = declared.find(description.mimeType);
            QVERIFY2(found != declared.end(), qPrintable(description.mimeType));
            QCOMPARE(found->second.globs, description.patterns);
            QCOMPARE(found->second.magics, description.magics);
        }
        QStringList xmlTypes;
        for (const auto &[type, mime] : declared)
            xmlTypes << type;
        tableTypes.sort();
        QCOMPARE(xmlTypes, tableTypes);

        QStringList desktopTypes;
        for (const QByteArray &line : readFile(filledFile("quindrel.desktop")).split('\n')) {
            if (line.startsWith("MimeType="))
                desktopTypes = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
        }
        desktopTypes.sort();
        QCOMPARE(desktopTypes, tableTypes);
#endif
    }

    // Every list of the formats in the files that the build fills in, as a desktop reads it: the
    // lines of the file that begin alike, or the whole file.
    void filledLists_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("begins");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("desktop entry: types") << "quindrel.desktop" << QByteArray("MimeType=")
            << QByteArray("MimeType=application/x-nesticle-savestate;application/x-fceux-savestate;"
                          "application/x-mednafen-savestate;application/x-nestopia-savestate;"
                          "application/x-mesen2-savestate;application/x-retroarch-savestate;");
        QTest::newRow("desktop entry: keywords") << "quindrel.desktop" << QByteArray("Keywords=")
            << QByteArray("Keywords=Zelda;NESticle;FCEUX;Mednafen;Nestopia;Mesen2;RetroArch;EmulatorJS;save state;"
                          "editor;");
        QTest::newRow("software centres: types") << "quindrel.metainfo.xml" << QByteArray("    <mediatype>")
            << QByteArray("    <mediatype>application/x-nesticle-savestate</mediatype>\n"
                          "    <mediatype>application/x-fceux-savestate</mediatype>\n"
                          "    <mediatype>application/x-mednafen-savestate</mediatype>\n"
                          "    <mediatype>application/x-nestopia-savestate</mediatype>\n"
                          "    <mediatype>application/x-mesen2-savestate</mediatype>\n"
                          "    <mediatype>application/x-retroarch-savestate</mediatype>");
        QTest::newRow("software centres: emulators") << "quindrel.metainfo.xml" << QByteArray("      stab")
            << QByteArray("      stab techniques and quest of Zelda 2 in the game's own battery save and in the save states of "
                          "NESticle, "
                          "FCEUX, Mednafen, Nestopia, Mesen2 and RetroArch (its Nestopia and FCEUmm cores, also in "
                          "EmulatorJS).");
        QTest::newRow("package: the whole description, wrapped") << "package-description.cmake" << QByteArray()
            << QByteArray("# Read by cpack as CPACK_PROJECT_CONFIG_FILE: the Debian package's description, whose "
                          "emulators\n# tools/formatlists fills in from the program's table of formats.\n"
                          "set(CPACK_PACKAGE_DESCRIPTION \"Quindrel views and changes the items, spells, statistics, "
                          "Experience, keys,\ncrystals, stab techniques and quest of Zelda 2 in the game's own battery "
                          "save\nand in the save states of NESticle, FCEUX, Mednafen, Nestopia, Mesen2 and\n"
                          "RetroArch (its Nestopia and FCEUmm cores, also in EmulatorJS),\n"
                          "changing no other byte of the file.\")\n");
        QTest::newRow("MIME types: magics, escaped") << "quindrel-mime.xml" << QByteArray("      <match")
            << QByteArray("      <match type=\"string\" offset=\"0\" value=\"FCSX\"/>\n"
                          "      <match type=\"string\" offset=\"0\" value=\"MDFNSVST\"/>\n"
                          "      <match type=\"string\" offset=\"0\" value=\"NST\\x1a\"/>\n"
                          "      <match type=\"string\" offset=\"0\" value=\"MSS\"/>\n"
                          "      <match type=\"string\" offset=\"0\" value=\"RASTATE\\x01\"/>\n"
                          "      <match type=\"string\" offset=\"0\" value=\"#RZIPv\\x01#\"/>");
    }

    void filledLists()
    {
#ifndef QUINDREL_FILLED_FILES
        QSKIP("A cross-build fills in no desktop files.");
#else
        QFETCH(QString, file);
        QFETCH(QByteArray, begins);
        QFETCH(QByteArray, lines);
        const QByteArray filled = readFile(filledFile(file));
        if (begins.isEmpty()) {
            QCOMPARE(filled, lines);
            return;
        }
        QByteArrayList found;
        for (const QByteArray &line : filled.split('\n')) {
            if (line.startsWith(begins))
                found << line;
        }
        QCOMPARE(found.join('\n'), lines);
#endif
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
        QTest::newRow("RetroArch, FCEUmm, stored") << "retroarch-1.14.0_fceumm_raw.state" << "RetroArch";
        QTest::newRow("RetroArch, FCEUmm, RZIP") << "retroarch-1.14.0_fceumm_rzip.state" << "RetroArch";
        QTest::newRow("EmulatorJS, FCEUmm") << "emulatorjs-4.2.3_fceumm.state" << "RetroArch";
        QTest::newRow("EmulatorJS, Nestopia") << "emulatorjs-4.2.3_nestopia.state" << "RetroArch";
        QTest::newRow("Mesen2") << "mesen2-2.1.1.mss" << "Mesen2";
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
        const QByteArray expected = withNewValues(before.data, before.ram);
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
        QTest::newRow("RetroArch named .fc1") << "emulator-states/retroarch-1.14.0_fceumm_rzip.state" << "zelda.fc1"
                                              << "RetroArch";
        QTest::newRow("Mesen2 named .sav") << "emulator-states/mesen2-2.1.1.mss" << "zelda.sav" << "Mesen2";
        QTest::newRow("battery save named .mc0") << "zelda2-three-slots.sav" << "zelda.mc0" << "the game's battery save";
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
        const QString CutShort = "It is cut short: it ends before the data that it announces. Save the state again in "
                                 "the emulator, then open it again.";
        const QString fceux = "emulator-states/fceux-2.6.5_hotkey.fc3";
        QTest::newRow("FCEUX, damaged zlib") << fceux << "" << QByteArray("100:0000000000") << 0
                                             << "Its compressed data is damaged, so its emulator cannot load it either."
                                                    " Save the state again in the emulator.";
        QTest::newRow("FCEUX, cut short") << fceux << "" << QByteArray("cut:400") << 0
                                          << "It is cut short: it holds 400 bytes, and its header announces 764. Save the state "
                                             "again in the emulator, then open it again.";
        QTest::newRow("FCEUX, no RAM chunk") << "emulator-states/fceux-2.6.5_lua.fcs" << "" << QByteArray("85:58")
                                             << 0 << "It holds no RAM chunk of the CPU, so it is damaged. Save the state again in the emulator.";
        QTest::newRow("FCEUX, RAM chunk of 2047") << "emulator-states/fceux-2.6.5_lua.fcs" << ""
                                                  << QByteArray("ram:2047") << 0
                                                  << "Its RAM chunk holds 2047 bytes, not 2048, so it is damaged. Save "
                                                     "the state again in the emulator.";
        QTest::newRow("FCEUX magic, nothing else") << "emulator-states/fceux-2.6.5_lua.fcs" << "x.st0"
                                                   << QByteArray("cut:20") << 0
                                                   << "It is cut short: it holds 20 bytes, and its header announces 79296. Save the "
                                                      "state again in the emulator, then open it again.";
        QTest::newRow("Mednafen, damaged gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0" << ""
                                                << QByteArray("500:00000000") << 0 << "Its compressed data is damaged, so its emulator cannot load it either."
                                                    " Save the state again in the emulator.";
        QTest::newRow("Mednafen, cut gzip") << "emulator-states/mednafen-1.29.0_gzip.mc0" << "" << QByteArray("cut:600")
                                            << 0 << "Its compressed data is damaged, so its emulator cannot load it either."
                                                    " Save the state again in the emulator.";
        QTest::newRow("Mednafen, cut short") << "emulator-states/mednafen-1.29.0_raw.mc0" << "" << QByteArray("cut:173000")
                                             << 0 << CutShort;
        QTest::newRow("Nestopia, no RAM chunk") << "emulator-states/nestopia-1.52.0_f5.nst" << ""
                                                << QByteArray("47:58") << 0 << "It holds no RAM chunk of the CPU, so it is damaged. Save the state again in the emulator.";
        QTest::newRow("Nestopia, RAM of 1024") << "emulator-states/nestopia-1.52.0_f5.nst" << ""
                                               << QByteArray("55:02") << 0
                                               << "Its RAM chunk is marked 2, neither stored (0) nor compressed (1), so it is "
                                                  "damaged. Save the state again in the emulator.";
        QTest::newRow("Nestopia, damaged zlib RAM") << "emulator-states/nestopia-zlib-ram.nst" << ""
                                                    << QByteArray("60:00000000") << 0 << "Its compressed data is damaged, so its emulator cannot load it either."
                                                    " Save the state again in the emulator.";
        QTest::newRow("RetroArch, cut short") << "emulator-states/retroarch-1.14.0_nestopia_auto.state" << ""
                                              << QByteArray("cut:1000") << 0
                                              << CutShort;
        QTest::newRow("RetroArch, RZIP chunk of 4 GB") << "emulator-states/retroarch-1.14.0_nestopia_rzip.state" << ""
                                                       << QByteArray("20:F0FFFFFF") << 0
                                                       << CutShort;
        QTest::newRow("RetroArch, damaged RZIP") << "emulator-states/retroarch-1.14.0_nestopia_rzip.state" << ""
                                                 << QByteArray("40:0000000000") << 0 << "Its compressed data is damaged, so its emulator cannot load it either."
                                                    " Save the state again in the emulator.";
        const QString mesen = "emulator-states/mesen2-2.1.1.mss";
        QTest::newRow("Mesen2, another console") << mesen << "" << QByteArray("11:01") << 0
                                                 << "It is a Mesen2 save state of another console than the NES. Choose a "
                                                    "state of Zelda 2.";
        QTest::newRow("Mesen2, format version 3") << mesen << "" << QByteArray("7:03") << 0
                                                  << "It is a Mesen2 save state of format version 3; Quindrel reads those "
                                                     "of version 4 (Mesen2 2.1) only. Save the state with Mesen2 2.1.";
        QTest::newRow("Mesen2, damaged zlib") << mesen << "" << QByteArray("1000:00000000") << 0
                                              << "Its compressed data is damaged, so its emulator cannot load it either. "
                                                 "Save the state again in the emulator.";
        QTest::newRow("Mesen2, cut short") << mesen << "" << QByteArray("cut:13000") << 0 << CutShort;
        QTest::newRow("Mesen2, inflated size wrong") << mesen << "" << QByteArray("195:9B") << 0
                                                     << "Its compressed data unpacks to 22938 bytes, and its header "
                                                        "announces 22939, so it is damaged. Save the state again in the "
                                                        "emulator.";
        QTest::newRow("battery save of 8191 bytes") << "zelda2-three-slots.sav" << "" << QByteArray("cut:8191") << 1
                                                    << "It holds 8191 bytes; a battery save of Zelda 2 holds 8192. Choose the game's "
                                                       "battery save, or a save state.";
        QTest::newRow("slot being saved") << "zelda2-three-slots.sav" << "" << QByteArray("5272:5A") << 2
                                          << "Slot 2 is not in use: its marker is 0x5A, not 0xA5. Choose another slot, or let the game "
                                             "save this one again.";
        QTest::newRow("slot of a new game") << "zelda2-three-slots.sav" << "" << QByteArray("5120:00") << 1
                                            << "Slot 1 is not in use: its marker is 0x00, not 0xA5. Choose another slot, or let the "
                                               "game save this one again.";
        QTest::newRow("empty slot") << "zelda2-three-slots.sav" << "" << QByteArray() << 3 << "Slot 3 is empty. Choose a slot that holds a game.";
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
        } else if (damage.startsWith("ram:")) {
            // The stored FCEUX state's RAM chunk (at 0x55 in section 1 at 16) made this long, the sizes
            // of the section and the payload with it.
            const qsizetype length = damage.mid(4).toInt();
            bytes.remove(0x5D + length, 0x800 - length);
            setU32(bytes, 0x55 + 4, quint32(length));
            setU32(bytes, 17, u32(bytes, 17) - quint32(0x800 - length));
            setU32(bytes, 4, u32(bytes, 4) - quint32(0x800 - length));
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
                QCOMPARE(error.message(), verb + QDir::toNativeSeparators(path) + ":\n" + reason);
            }
        }
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(folderEntries().size(), 1);
    }

    // The record walker never hands out a record that runs past its region, even where the bytes
    // go on after it (a chunk inside a section, a state inside a MEM block): it says the data is
    // cut short. Records that fill the region exactly are walked to its end.
    void recordWalkerStaysInItsRegion_data()
    {
        QTest::addColumn<int>("tag");       // RecordLayout::Tag
        QTest::addColumn<int>("tagSize");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("end");        // of the region
        QTest::addColumn<QByteArrayList>("tags"); // walked, when the region holds them whole
        const auto fixed = int(Quindrel::RecordLayout::Tag::Fixed);
        const QByteArray ram("RAM\0", 4);
        const QByteArray cpu("CPU\0", 4);
        const QByteArray chunks = ram + le32(4) + "abcd" + cpu + le32(0) + "rest";
        QTest::newRow("chunks, whole") << fixed << 4 << 1 << chunks << 20 << QByteArrayList{ram, cpu};
        QTest::newRow("chunk past the region") << fixed << 4 << 1 << chunks << 11 << QByteArrayList{};
        const QByteArray blocks = "ACHV" + le32(5) + QByteArray("abcde\0\0\0", 8) + "END " + le32(0);
        QTest::newRow("padded blocks, whole") << fixed << 4 << 8 << blocks << 24 << QByteArrayList{"ACHV", "END "};
        QTest::newRow("padding past the region") << fixed << 4 << 8 << blocks << 14 << QByteArrayList{};
        const QByteArray rzip = le32(3) + "xyz" + le32(1) + "w" + "tail";
        QTest::newRow("untagged, whole") << fixed << 0 << 1 << rzip << 12 << QByteArrayList{"", ""};
        QTest::newRow("untagged past the region") << fixed << 0 << 1 << rzip << 6 << QByteArrayList{};
        const auto named = int(Quindrel::RecordLayout::Tag::NulTerminated);
        const QByteArray entries = QByteArray("cpu.a\0", 6) + le32(1) + "A" + QByteArray("ram\0", 4) + le32(2) + "RR";
        QTest::newRow("named, whole") << named << 0 << 1 << entries << 21 << QByteArrayList{"cpu.a", "ram"};
        QTest::newRow("named past the region") << named << 0 << 1 << entries << 20 << QByteArrayList{};
        const auto counted = int(Quindrel::RecordLayout::Tag::LengthPrefixed);
        const QByteArray records = "\x03RAM" + le32(2) + "rr" + "\x01X" + le32(0);
        QTest::newRow("counted, whole") << counted << 0 << 1 << records << 16 << QByteArrayList{"RAM", "X"};
        QTest::newRow("counted past the region") << counted << 0 << 1 << records << 9 << QByteArrayList{};
    }

    void recordWalkerStaysInItsRegion()
    {
        QFETCH(int, tag);
        QFETCH(int, tagSize);
        QFETCH(int, alignment);
        QFETCH(QByteArray, bytes);
        QFETCH(int, end);
        QFETCH(QByteArrayList, tags);
        Quindrel::MemoryBytes memory(bytes);
        Quindrel::RecordWalker walker(memory, 0, end, {Quindrel::RecordLayout::Tag(tag), tagSize, alignment});
        QByteArrayList walked;
        try {
            while (const std::optional<Quindrel::Record> record = walker.next()) {
                QVERIFY(record->end <= end);
                walked << record->tag;
            }
        } catch (const SaveStateError &error) {
            QVERIFY2(tags.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(), QStringLiteral("It is cut short: it ends before the data that it announces. Save "
                                                     "the state again in the emulator, then open it again."));
            return;
        }
        QVERIFY2(!tags.isEmpty(), "a record past the region was walked");
        QCOMPARE(walked, tags);
        QCOMPARE(walker.position(), qint64(end));
    }

    // The formats' contract (fuzz/formatcontract.h), as the fuzzer checks it, on every real file:
    // whole, cut short anywhere, and with bytes changed (in its headers more often than not).
    // Every format and slot either refuses the bytes with a reason or finds RAM in them where a
    // change, encoded again, is found again with the rest of the data as it was.
    void contractOnRealFiles()
    {
        const quint32 seed = 1222;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QStringList files;
        for (const QString &name : QDir(testData("emulator-states")).entryList(QDir::Files))
            files << "emulator-states/" + name;
        files << "zelda2-three-slots.sav";
        QVERIFY(files.size() >= 14);
        for (const QString &file : files) {
            const QByteArray whole = readFile(testData(file));
            QVERIFY(!whole.isEmpty());
            std::vector<std::pair<QString, QByteArray>> variants{{"whole", whole}};
            for (int i = 0; i < 8; ++i) {
                const int length = random.bounded(int(whole.size()));
                variants.emplace_back(QString("cut to %1 bytes").arg(length), whole.left(length));
            }
            for (int i = 0; i < 24; ++i) {
                QByteArray changed = whole;
                QStringList where;
                for (int n = 1 + random.bounded(3); n > 0; --n) {
                    const int at = random.bounded(i % 2 ? int(whole.size()) : std::min(int(whole.size()), 128));
                    changed[at] = static_cast<char>(random.bounded(256));
                    where << QString::number(at);
                }
                variants.emplace_back("bytes changed at " + where.join(", "), changed);
            }
            for (const auto &[variant, bytes] : variants) {
                for (const Quindrel::SaveFormat *format : Quindrel::formats()) {
                    for (const int slot : {0, 1, 2, 3}) {
                        const QString fault = FormatContract::check(*format, bytes, slot);
                        QVERIFY2(fault.isEmpty(), qPrintable(QString("%1, %2, as %3, slot %4: %5")
                                                                 .arg(file, variant, format->name())
                                                                 .arg(slot)
                                                                 .arg(fault)));
                    }
                }
            }
        }
    }

    // A copy of a real file cut short by one byte, or to half, is refused and left as it was.
    void cutShortCopiesAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        const QString cutShort = "It is cut short: it ends before the data that it announces. Save the state again in "
                                 "the emulator, then open it again.";
        const QString damaged = "Its compressed data is damaged, so its emulator cannot load it either. Save the state "
                                "again in the emulator.";
        QTest::newRow("FCEUX, stored") << "fceux-2.6.5_lua.fcs"
                                       << "It is cut short: it holds %1 bytes, and its header announces 79296. Save the "
                                          "state again in the emulator, then open it again.";
        QTest::newRow("FCEUX, zlib") << "fceux-2.6.5_hotkey.fc3"
                                     << "It is cut short: it holds %1 bytes, and its header announces 764. Save the "
                                        "state again in the emulator, then open it again.";
        QTest::newRow("Mednafen, gzip") << "mednafen-1.29.0_gzip.mc0" << damaged;
        QTest::newRow("Mednafen, stored") << "mednafen-1.29.0_raw.mc0" << cutShort;
        QTest::newRow("Nestopia") << "nestopia-1.52.0_f5.nst" << cutShort;
        QTest::newRow("Nestopia, zlib RAM") << "nestopia-zlib-ram.nst" << cutShort;
        QTest::newRow("RetroArch") << "retroarch-1.14.0_nestopia_auto.state" << cutShort;
        QTest::newRow("RetroArch, RZIP") << "retroarch-1.14.0_nestopia_rzip.state" << cutShort;
        QTest::newRow("RetroArch, zlib RAM") << "retroarch-zlib-ram.state" << cutShort;
        QTest::newRow("RetroArch, FCEUmm") << "retroarch-1.14.0_fceumm_raw.state" << cutShort;
        QTest::newRow("RetroArch, FCEUmm, RZIP") << "retroarch-1.14.0_fceumm_rzip.state" << cutShort;
        QTest::newRow("EmulatorJS, FCEUmm") << "emulatorjs-4.2.3_fceumm.state" << cutShort;
        QTest::newRow("EmulatorJS, Nestopia") << "emulatorjs-4.2.3_nestopia.state" << cutShort;
        QTest::newRow("Mesen2") << "mesen2-2.1.1.mss" << cutShort;
    }

    void cutShortCopiesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        const QByteArray whole = readFile(testData("emulator-states/" + file));
        for (const qsizetype length : {whole.size() - 1, whole.size() / 2}) {
            const QString path = m_dir->filePath(file);
            QVERIFY(writeFile(path, whole.left(length)));
            const QString expected = reason.contains("%1") ? reason.arg(length) : reason;
            QCOMPARE(refusalsOf(path), QStringList({"Cannot read the save state " + QDir::toNativeSeparators(path) + ":\n" + expected,
                                                    "Cannot write to the save state " + QDir::toNativeSeparators(path) + ":\n" + expected}));
            QCOMPARE(readFile(path), whole.left(length));
        }
    }

    // RetroArch pads every block to 8 bytes: a block before MEM whose data is not a multiple of 8
    // is stepped over with its padding.
    void retroArchBlockBeforeMemory()
    {
        QByteArray state = readFile(testData("emulator-states/retroarch-1.14.0_nestopia_auto.state"));
        state.insert(8, "RPLY" + le32(5) + QByteArray("abcde\0\0\0", 8));
        const QString path = m_dir->filePath("padded.state");
        QVERIFY(writeFile(path, state));
        verifyTestRomFields(path);
        writeNewValues(path);
        QCOMPARE(readFile(path), withNewValues(state, 0x48 + 16)); // stored: written in place
    }

    // An RZIP file of many chunks: each is found by its length field, and the file is written
    // again in chunks of the same size.
    void rzipOfManyChunks()
    {
        const QByteArray state = readFile(testData("emulator-states/retroarch-1.14.0_nestopia_auto.state"));
        QCOMPARE(state.size(), 5080);
        const QString path = m_dir->filePath("chunks.state");
        QVERIFY(writeFile(path, rzipOf(state, 1024)));
        verifyTestRomFields(path);
        writeNewValues(path);
        const QByteArray file = readFile(path);
        QCOMPARE(u32(file, 8), 1024u);
        QByteArray decoded;
        int chunks = 0;
        for (qsizetype at = 20; at < file.size(); at += 4 + u32(file, at), ++chunks) {
            const QByteArray chunk = unpack(file.mid(at + 4, u32(file, at)), Zlib::ZlibWindow);
            QCOMPARE(chunk.size(), std::min<qsizetype>(1024, 5080 - decoded.size()));
            decoded += chunk;
        }
        QCOMPARE(chunks, 5);
        QCOMPARE(decoded, withNewValues(state, 0x48));
    }

    // Decoding keeps every byte: all the gzip members of a Mednafen state, and what follows them;
    // the bytes after FCEUX's zlib stream, inside the size that its header gives and after it.
    void everyByteIsKept()
    {
        const QByteArray raw = readFile(testData("emulator-states/mednafen-1.29.0_raw.mc0"));
        const QString mednafen = m_dir->filePath("members.mc0");
        QVERIFY(writeFile(mednafen, Zlib::pack(raw.left(100000), Zlib::GzipWindow)
                                        + Zlib::pack(raw.mid(100000), Zlib::GzipWindow) + "trailer"));
        verifyTestRomFields(mednafen);
        writeNewValues(mednafen);
        QByteArray rest;
        QCOMPARE(unpackMembers(readFile(mednafen), &rest), withNewValues(raw, 0x2A182));
        QCOMPARE(rest, QByteArray("trailer"));

        QByteArray fceux = readFile(testData("emulator-states/fceux-2.6.5_hotkey.fc3"));
        const QByteArray payload = unpack(fceux.mid(16), Zlib::ZlibWindow);
        QCOMPARE(payload.size(), qsizetype(u32(fceux, 4)));
        fceux += "inner";
        setU32(fceux, 12, u32(fceux, 12) + 5);
        fceux += "outer!";
        const QString path = m_dir->filePath("tails.fc3");
        QVERIFY(writeFile(path, fceux));
        verifyTestRomFields(path);
        writeNewValues(path);
        const QByteArray file = readFile(path);
        QCOMPARE(file.left(12), fceux.left(12));
        const qsizetype packed = u32(file, 12);
        QCOMPARE(file.size(), 16 + packed + 6);
        QCOMPARE(file.mid(16 + packed - 5), QByteArray("innerouter!"));
        QCOMPARE(unpack(file.mid(16, packed - 5), Zlib::ZlibWindow), withNewValues(payload, 0x5D - 16));
    }

    // Files that are no save state, or that an emulator would read otherwise than Quindrel: refused
    // for reading and writing alike, left as they were, with no backup made of them.
    void notSaveStatesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QString others = " Choose a save state that the emulator saved, or the game's battery save.";
        const QByteArray padding(0x2797, '\0');
        QTest::newRow("iNES ROM") << "zelda.st0" << QByteArray("NES\x1A\x08\x10\x12", 7) + padding
                                  << "It is a NES game (an iNES ROM), not a save state." + others;
        QTest::newRow("PNG picture") << "zelda.st0" << readFile(sourceFile("resources/quindrel-256.png"))
                                     << "It is a PNG picture, not a save state." + others;
        QTest::newRow("ZIP archive") << "zelda.sav" << QByteArray("PK\x03\x04\x14\0\0\0", 8) + QByteArray(8184, '\0')
                                     << "It is a ZIP archive, not a save state." + others;
        QTest::newRow("7z archive") << "zelda.state" << QByteArray("7z\xBC\xAF\x27\x1C\0\x04", 8) + padding
                                    << "It is a 7z archive, not a save state." + others;
        QTest::newRow("program") << "zelda.st1" << readFile("/bin/true") << "It is a program, not a save state." + others;
        QTest::newRow("gzip of no state")
            << "zelda.mc0" << Zlib::pack(QByteArray("notes\n").repeated(2000), Zlib::GzipWindow)
            << "It is compressed with gzip but holds no Mednafen save state. Choose the state that the emulator saved.";
        QTest::newRow("unknown name and content")
            << "notes.txt" << QByteArray("Zelda 2 notes\n").repeated(1000)
            << "It is no file that Quindrel reads: neither its name nor its first bytes are those of a save state of "
               "FCEUX, Mednafen, Nestopia, RetroArch, Mesen2 or NESticle, or of the game's battery save. Choose one of "
               "those.";
        QTest::newRow("NESticle state named for FCEUX")
            << "zelda.fc0" << patternedSaveState()
            << "Its name is one that FCEUX gives its save states, but its first bytes are not those of one. Choose the "
               "state that the emulator saved.";
        QTest::newRow("empty, being written") << "zelda.fc0" << QByteArray()
                                              << "It is empty: perhaps the emulator is writing it right now. Try again "
                                                 "once the emulator has finished saving.";
        const QString bomb = "Its compressed data unpacks to more than 8 MB, more than any save state holds, so it is no "
                             "save state of the NES. Choose the state that the emulator saved.";
        QTest::newRow("gzip bomb") << "zelda.mc0" << Zlib::pack(QByteArray(9 << 20, '\0'), Zlib::GzipWindow, 9) << bomb;
        QByteArray fceuxBomb = "FCSX" + le32(9 << 20) + le32(20605) + le32(0);
        fceuxBomb += Zlib::pack(QByteArray(9 << 20, '\0'), Zlib::ZlibWindow, 9);
        setU32(fceuxBomb, 12, quint32(fceuxBomb.size() - 16));
        QTest::newRow("FCEUX bomb") << "zelda.fc0" << fceuxBomb << bomb;
        QByteArray rzipBomb = rzipOf(QByteArray(1024, '\0'), 1024);
        setU32(rzipBomb, 12, 9 << 20);
        QTest::newRow("RZIP bomb") << "zelda.state" << rzipBomb << bomb;

        // The stored FCEUX state with its RAM chunk twice; FCEUX would load the second.
        QByteArray twoRam = readFile(testData("emulator-states/fceux-2.6.5_lua.fcs"));
        twoRam.insert(0x55 + 8 + 0x800, twoRam.mid(0x55, 8 + 0x800));
        setU32(twoRam, 17, u32(twoRam, 17) + 8 + 0x800);
        setU32(twoRam, 4, u32(twoRam, 4) + 8 + 0x800);
        QTest::newRow("FCEUX, two RAM chunks")
            << "zelda.fcs" << twoRam
            << "It holds more than one RAM chunk of the CPU, and Quindrel cannot tell which one FCEUX loads, so it "
               "leaves the file alone. Save the state again in the emulator.";
        // Nestopia's RAM chunk (at 0x2F, 8 + 2049 bytes) twice inside its CPU chunk (length at 0x1C).
        QByteArray twoNestopiaRam = readFile(testData("emulator-states/nestopia-1.52.0_f5.nst"));
        twoNestopiaRam.insert(0x2F + 8 + 2049, twoNestopiaRam.mid(0x2F, 8 + 2049));
        setU32(twoNestopiaRam, 0x1C, u32(twoNestopiaRam, 0x1C) + 8 + 2049);
        setU32(twoNestopiaRam, 4, u32(twoNestopiaRam, 4) + 8 + 2049);
        QTest::newRow("Nestopia, two RAM chunks")
            << "zelda.nst" << twoNestopiaRam
            << "It holds more than one RAM chunk of the CPU, and Quindrel cannot tell which one Nestopia loads, so it "
               "leaves the file alone. Save the state again in the emulator.";
        QByteArray twoMemory = readFile(testData("emulator-states/retroarch-1.14.0_nestopia_auto.state"));
        twoMemory.insert(8, twoMemory.mid(8, 8 + 5056));
        QTest::newRow("RetroArch, two MEM blocks")
            << "zelda.state" << twoMemory
            << "It holds more than one MEM block, and Quindrel cannot tell which one RetroArch loads, so it leaves the "
               "file alone. Save the state again in the emulator.";
        QByteArray overlong = readFile(testData("emulator-states/retroarch-1.14.0_nestopia_auto.state"));
        setU32(overlong, 16 + 4, u32(overlong, 16 + 4) + 8); // into the END block
        QTest::newRow("RetroArch, Nestopia state longer than its MEM block")
            << "zelda.state" << overlong
            << "It is cut short: it ends before the data that it announces. Save the state again in the emulator, then "
               "open it again.";
        QByteArray chunkTail = readFile(testData("emulator-states/retroarch-1.14.0_nestopia_rzip.state"));
        chunkTail.insert(20 + 4 + u32(chunkTail, 20), "xyz");
        setU32(chunkTail, 20, u32(chunkTail, 20) + 3);
        QTest::newRow("RZIP chunk with bytes after its stream")
            << "zelda.state" << chunkTail
            << "Its compressed data is followed by 3 bytes that are no part of it, which Quindrel could not keep as "
               "they are, so it leaves the file alone. Save the state again in the emulator.";
    }

    void notSaveStatesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(!content.isEmpty() || name == "zelda.fc0");
        const QString data = m_dir->filePath(QStringLiteral("data"));
        const ScopedEnvironment environment{{"XDG_DATA_HOME", data}};
        Quindrel::Backups::startNewRun();
        const QString path = m_dir->filePath(name);
        QVERIFY(writeFile(path, content));
        QCOMPARE(refusalsOf(path), QStringList({"Cannot read the save state " + QDir::toNativeSeparators(path) + ":\n" + reason,
                                                "Cannot write to the save state " + QDir::toNativeSeparators(path) + ":\n" + reason}));
        QCOMPARE(readFile(path), content);
        QCOMPARE(folderEntries(), QStringList{name}); // no backup folder made
    }

    // A file larger than any save state is refused at once, before a byte of it is read.
    void largerThanAnySaveState()
    {
        const QString path = m_dir->filePath("huge.st0");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64{64} << 30)); // 64 GiB, sparse: a few blocks on disk
        }
        const QString reason = "It holds 68719476736 bytes, and no save state holds more than 8 MB, so it is none. "
                               "Choose the file that the emulator saved.";
        QCOMPARE(refusalsOf(path), QStringList({"Cannot read the save state " + QDir::toNativeSeparators(path) + ":\n" + reason,
                                                "Cannot write to the save state " + QDir::toNativeSeparators(path) + ":\n" + reason}));
        QCOMPARE(QFileInfo(path).size(), qint64{64} << 30);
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
                if (field.address == 0x0775 || field.address == 0x0700 || field.address == 0x0773
                    || field.address == 0x0774)
                    continue; // Experience, lives and the points are not in the battery save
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
            QCOMPARE(error.message(), "Cannot read the save state " + QDir::toNativeSeparators(path)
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
#ifdef Q_OS_WIN
        QSKIP("POSIX only: a folder's permission bits and a file-size limit, in a forked child.");
#else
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
        QCOMPARE(message, "Cannot write to the save state " + QDir::toNativeSeparators(path) + ":\n" + reason);
        if (fault == "folder")
            QCOMPARE(readFile(path), before);
        else
            QCOMPARE(Quindrel::ReadByte(0x0793), quint8(0));
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(folderEntries(), QStringList{"mednafen-1.29.0_gzip.mc0"});
#endif
    }

    // A save killed at any moment leaves the file whole: the old bytes or the new, never a mix.
    void killedSaveLeavesAWholeFile()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: fork and SIGKILL.");
#else
        const quint32 seed = 20261222;
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString path = copyOf("emulator-states/mednafen-1.29.0_raw.mc0", "big.mc0");
        QVERIFY(!path.isEmpty());
        // A large compressed file, so that a save takes long enough to be cut off inside.
        const QByteArray packed = Zlib::pack(readFile(path), Zlib::GzipWindow, 9);
        QVERIFY(writeFile(path, packed));
        // How long a whole save takes here, its backup made: the shortest of a few, since a busy
        // machine makes some slower. The kills fall anywhere in it and a little after.
        Quindrel::WriteByte(0x0793, 0.0);
        qint64 saveMicroseconds = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            Quindrel::WriteByte(0x0793, 0.0);
            saveMicroseconds = std::min(saveMicroseconds, clock.nsecsElapsed() / 1000);
        }
        saveMicroseconds = std::max<qint64>(saveMicroseconds, 100);
        qInfo("a save takes %lld us", saveMicroseconds);
        int cutOff = 0;
        int whileWriting = 0;
        // At least 40 rounds; more, up to 400, where the kills mostly fell after the saves.
        int round = 0;
        for (; round < 40 || (cutOff < 8 && round < 400); ++round) {
            const QByteArray before = readFile(path);
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    Quindrel::WriteByte(0x0793, static_cast<double>(round % 250 + 1));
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
            QVERIFY(after == before || quint8(decoded.data.at(decoded.ram + 0x0793)) == round % 250 + 1);
            // A cut-off save may leave its temporary file; the save state itself is whole.
            for (const QString &name : folderEntries()) {
                if (name != "big.mc0") {
                    QVERIFY(QFile::remove(m_dir->filePath(name)));
                    ++whileWriting;
                }
            }
        }
        qInfo("%d of %d saves were cut off by the kill, %d while writing the new file", cutOff, round, whileWriting);
        // Else the kills fell before or after the saves, and the test showed nothing.
        QVERIFY2(cutOff >= 8, "too few saves were cut off");
#endif
    }

    // Before the first write of a run, a copy of the file goes to the backups folder; the newest
    // 20 copies of a file are kept.
    void backupsBeforeTheFirstWriteOfARun()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: XDG_DATA_HOME (Windows' backups folder: tst_windows).");
#else
        const QString data = m_dir->filePath(QStringLiteral("data"));
        const ScopedEnvironment environment{{"XDG_DATA_HOME", data}};
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("emulator-states/fceux-2.6.5_hotkey.fc3", "zelda.fc3");
        QVERIFY(!path.isEmpty());
        const QByteArray original = readFile(path);
        Quindrel::WriteByte(0x0793, 5.0);
        Quindrel::WriteByte(0x0793, 6.0);
        // A folder for the file, named after it and its path, each folder the player's alone;
        // copies numbered in the order they were made and named after the time in UTC.
        const QDir root(data + QStringLiteral("/Quindrel/backups"));
        const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QVERIFY2(QRegularExpression(R"(^zelda\.fc3-[0-9a-f]{16}$)").match(folders[0]).hasMatch(), qPrintable(folders[0]));
        for (const QString &made : {data + "/Quindrel", root.path(), root.filePath(folders[0])}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, 0700U);
        }
        const QDir backups(root.filePath(folders[0]));
        QStringList copies = backups.entryList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QVERIFY2(QRegularExpression(R"(^0000000001-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.fc3$)").match(copies[0]).hasMatch(),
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
#endif
    }

    // The copies are kept in the order they were made, whatever the clock said: after 20 copies
    // made by a clock that was ahead (or by an earlier Quindrel, which named copies by their time
    // alone), the copy made now is the newest and stays, and the oldest goes.
    void backupsOrderedWhateverTheClock_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QDateTime>("secondTime");
        QTest::newRow("numbered, by a clock 30 days ahead")
            << true << "0000000021-" << QDateTime(QDate(2027, 1, 24), QTime(13, 0, 0, 2), Qt::UTC);
        QTest::newRow("named by their time alone, by a later clock")
            << false << "0000000001-" << QDateTime(QDate(2099, 1, 1), QTime(0, 0, 0, 2), Qt::UTC);
    }

    void backupsOrderedWhateverTheClock()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: XDG_DATA_HOME (Windows' backups folder: tst_windows).");
#else
        QFETCH(bool, numbered);
        QFETCH(QString, newest);
        QFETCH(QDateTime, secondTime);
        const QString data = m_dir->filePath(QStringLiteral("data"));
        const ScopedEnvironment environment{{"XDG_DATA_HOME", data}};
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("emulator-states/fceux-2.6.5_hotkey.fc3", "zelda.fc3");
        QVERIFY(!path.isEmpty());
        const QByteArray original = readFile(path);
        const QDir backups(Quindrel::Backups::folderOf(path));
        QVERIFY(QDir().mkpath(backups.path()));
        const auto nameOf = [&](int copy) {
            return numbered ? QStringLiteral("%1-2027-01-24T13-00-00.%2Z.fc3").arg(copy, 10, 10, QLatin1Char('0')).arg(copy, 3, 10, QLatin1Char('0'))
                            : QStringLiteral("2099-01-01T00-00-00.%1Z.fc3").arg(copy, 3, 10, QLatin1Char('0'));
        };
        for (int copy = 1; copy <= 20; ++copy)
            QVERIFY(writeFile(backups.filePath(nameOf(copy)), "copy " + QByteArray::number(copy)));

        Quindrel::WriteByte(0x0793, 5.0);
        const QList<Quindrel::Backups::Copy> copies = Quindrel::Backups::copiesOf(path);
        QCOMPARE(copies.size(), 20);
        QVERIFY2(QFileInfo(copies[0].path).fileName().startsWith(newest), qPrintable(copies[0].path));
        QCOMPARE(readFile(copies[0].path), original);
        QVERIFY(!QFileInfo::exists(backups.filePath(nameOf(1))));
        QCOMPARE(copies[1].path, backups.filePath(nameOf(20)));
        QCOMPARE(copies[19].path, backups.filePath(nameOf(2)));
        QCOMPARE(readFile(copies[19].path), QByteArray("copy 2"));
        QCOMPARE(copies[19].time, secondTime);
        QCOMPARE(copies[19].size, 6);
#endif
    }

    // Pruning takes away the oldest copies alone: what only looks like a copy stays.
    void pruningKeepsWhatIsNoCopy()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: XDG_DATA_HOME (Windows' backups folder: tst_windows).");
#else
        const QString data = m_dir->filePath(QStringLiteral("data"));
        const ScopedEnvironment environment{{"XDG_DATA_HOME", data}};
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("emulator-states/fceux-2.6.5_hotkey.fc3", "zelda.fc3");
        QVERIFY(!path.isEmpty());
        Quindrel::WriteByte(0x0793, 5.0);
        const QDir backups(Quindrel::Backups::folderOf(path));
        const QStringList others{"2001-01-01T00-00-00.000Z.fc4", "2001-01-01T00-00-00.000Z.FC3",
                                 "2001-01-01T00-00-00.000Z.fc3~", "2001-01-01T00-00-00.000Zfc3",
                                 "2001-01-01T00-00-00.0000Z.fc3", "2001-01-01X00-00-00.000Z.fc3",
                                 "2001-01-0aT00-00-00.000Z.fc3", ".2001-01-01T00-00-00.000Z.fc3.quindrel-Ab12Cd",
                                 "0000000001-2001-01-01T00-00-00.000Z.fc3~", "000000001-2001-01-01T00-00-00.000Z.fc3",
                                 "0000000001_2001-01-01T00-00-00.000Z.fc3", "9999999999-2001-01-01T00-00-00.000Z.fc4",
                                 "notes.txt"};
        for (const QString &name : others)
            QVERIFY(writeFile(backups.filePath(name), "not a copy"));
        QVERIFY(backups.mkdir(QStringLiteral("2000-01-01T00-00-00.000Z.fc3")));
        for (int run = 0; run < 22; ++run) {
            Quindrel::Backups::startNewRun();
            Quindrel::WriteByte(0x0793, static_cast<double>(run));
        }
        QStringList left = backups.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : others + QStringList{"2000-01-01T00-00-00.000Z.fc3"})
            QVERIFY2(left.removeOne(name), qPrintable(name));
        QCOMPARE(left.size(), 20);
        for (const QString &copy : left)
            QVERIFY2(QRegularExpression(R"(^\d{10}-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.fc3$)").match(copy).hasMatch(),
                     qPrintable(copy));
#endif
    }

    void failedBackupStopsTheWrite()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: XDG_DATA_HOME (Windows' backups folder: tst_windows).");
#else
        const QString data = m_dir->filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(writeFile(data + QStringLiteral("/Quindrel"), "a file where the folder should be"));
        const ScopedEnvironment environment{{"XDG_DATA_HOME", data}};
        Quindrel::Backups::startNewRun();
        const QString path = copyOf("zelda2-three-slots.sav");
        QVERIFY(!path.isEmpty());
        Quindrel::SaveStateSlot = 1;
        const QByteArray before = readFile(path);
        try {
            Quindrel::WriteByte(0x0793, 5.0);
            QFAIL("written without a copy");
        } catch (const SaveStateError &error) {
            QCOMPARE(error.message(), "Cannot write to the save state " + QDir::toNativeSeparators(path)
                                          + ":\nQuindrel keeps a copy of each save state before it first changes it, and "
                                            "could not make one in " + QDir::toNativeSeparators(data + "/Quindrel/backups") + ": The folder cannot be "
                                            "made. Nothing was written.");
        }
        QCOMPARE(readFile(path), before);
#endif
    }

    // Another program rewrites the file over and over: cut to 0, then a whole state of 'y' bytes,
    // and again cut to 0, then 4 KB of 'x', shorter than where the stab byte lies. A save that
    // races it must never leave its own byte past the other program's data, which would show as
    // a file longer than 4 KB with a hole of zeros after the 'x' bytes.
    void racingRewriterGetsItsLengthBack()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: fork and SIGSTOP; on Windows no other program may write while Quindrel does.");
#else
        const QString path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(writeFile(path, patternedSaveState()));
        Quindrel::SaveStatePath = path;
        Quindrel::SaveStateSlot = 0;
        Quindrel::WriteByte(0x0796, 1.0); // the run's backup copy, made before the race
        const QByteArray whole(0x2797, 'y');
        const QByteArray shortOne(4096, 'x');
        const pid_t child = ::fork();
        if (child == 0) {
            // Ends with the test, also when the test itself is ended by a fault.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Retried as any program's calls on a slow file system, also under the EINTR run.
            int fd = -1;
            while ((fd = ::open(QFile::encodeName(path).constData(), O_WRONLY)) < 0 && errno == EINTR) {
            }
            for (;;) {
                for (const QByteArray *content : {&whole, &shortOne}) {
                    (void)::ftruncate(fd, 0);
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
        // 4000 saves, and more on a busy machine until 20 of them met the other program.
        int saves = 0;
        for (; saves < 40000 && (saves < 4000 || takenBack + refused < 20); ++saves) {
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
        qInfo("%d saves: %d found it cut short as they wrote, %d found it changed before they wrote", saves, takenBack,
              refused);
        QCOMPARE(lengthened, 0);
        // Else the race never met a save, and the test showed nothing.
        QVERIFY2(takenBack + refused >= 20, "too few saves met the other program");
#endif
    }

    // Saves catch the SIGBUS of a store past a cut-short file's end; any other SIGBUS still goes
    // where it went before the first save: to the program's own handler, or to the default
    // action, which ends the program.
    void busErrorOutsideASaveGoesWhereItWent_data()
    {
        QTest::addColumn<bool>("ownHandler");
        QTest::newRow("the program's own handler") << true;
        QTest::newRow("the default action") << false;
    }

    void busErrorOutsideASaveGoesWhereItWent()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: SIGBUS and fork.");
#else
        QFETCH(bool, ownHandler);
        constexpr int HandledByItsOwn = 7;
        const QString path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(writeFile(path, patternedSaveState()));
        const QString other = m_dir->filePath(QStringLiteral("other"));
        QVERIFY(writeFile(other, QByteArray(4096, 'o')));
        const pid_t child = ::fork();
        if (child == 0) {
            struct sigaction before {};
            before.sa_handler = ownHandler ? [](int) { ::_exit(HandledByItsOwn); } : SIG_DFL;
            sigemptyset(&before.sa_mask);
            ::sigaction(SIGBUS, &before, nullptr);
            Quindrel::SaveStatePath = path;
            Quindrel::SaveStateSlot = 0;
            Quindrel::WriteByte(0x0796, 1.0);
            // A store past the end of a file that is not being saved.
            int fd = -1;
            while ((fd = ::open(QFile::encodeName(other).constData(), O_RDWR)) < 0 && errno == EINTR) {
            }
            auto *mapped = static_cast<volatile char *>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
            int cut = -1;
            while ((cut = ::ftruncate(fd, 0)) != 0 && errno == EINTR) {
            }
            if (mapped == MAP_FAILED || cut != 0)
                ::_exit(1);
            mapped[0] = 'x';
            ::_exit(2); // survived it
        }
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < 10000)
            ::usleep(1000);
        if (clock.elapsed() >= 10000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("the child still ran after 10 s: the fault was taken again and again");
        }
        if (ownHandler) {
            QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
            QCOMPARE(WEXITSTATUS(status), HandledByItsOwn);
        } else {
            QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(WEXITSTATUS(status))));
            QCOMPARE(WTERMSIG(status), SIGBUS);
        }
#endif
    }

    // A file changed by another program between reading and saving is not overwritten.
    void fileChangedMeanwhileIsNotOverwritten()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: on Windows no other program may write while Quindrel holds the file (tst_windows).");
#else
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
            QCOMPARE(error.message(), "Cannot write to the save state " + QDir::toNativeSeparators(path)
                                          + ":\nAnother program changed it while Quindrel read it; nothing was written.");
        }
        QCOMPARE(readFile(path), theirs);
#endif
    }
};

QTEST_GUILESS_MAIN(tst_Formats)
#include "tst_formats.moc"
