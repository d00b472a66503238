// What the program does with whole files, against floors that do only the needed calls,
// alternated, medians printed with their ratios:
// - choosing a file in the open dialog (the main window takes it: its format, its RAM, the stab
//   marks and the look at its values), against one open, one read and, for a compressed file, one
//   decode;
// - pruning a backups folder of 10,000 copies to the newest 20 after a new copy, against writing
//   the copy (a temporary file synced and linked to its name), one readdir, a compare of each
//   name's shape and ending, a sort and the unlinks;
// - the Backups window listing a folder of 1,000 and of 10,000 copies, against one readdir, a
//   compare of each name's shape, its number and time read from their digits, a stat of each for
//   its size, a sort, each row's text in local time, and the rows added to a list in one go;
// - memory over 10,000 Saves of a stored and of a compressed state: the peak resident size after
//   1,000 and after 10,000.

#include "app/frmbackups.h"
#include "app/frmmain.h"
#include "savestate/system/backups.h"
#include "savestate/game/fieldmap.h"
#include "savestate/system/filesystem.h"
#include "savestate/document/savestatedocument.h"
#include "tests/support/zlibstreams.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 101;
constexpr int PruneRounds = 11;

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The time of one action, run repeats times in a row (a stored file is chosen in about as long
// as reading the clock takes, and is timed in batches).
double microseconds(const std::function<void()> &action, int repeats = 1)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < repeats; ++i)
        action();
    return static_cast<double>(clock.nsecsElapsed()) / 1000.0 / repeats;
}

void report(const char *what, const std::vector<double> &ours, const std::vector<double> &floor, double goal)
{
    const double ratio = median(ours) / median(floor);
    std::printf("  %-30s Quindrel %9.1f us   floor %9.1f us   ratio %.2f (goal <= %.2f)%s\n", what, median(ours),
                median(floor), ratio, goal, ratio <= goal ? "" : "  MISSED");
}

QString copyOfFixture(const QString &folder, const char *fixture, const QString &name)
{
    QString path = folder + QLatin1Char('/') + name;
    QFile::copy(QStringLiteral(QUINDREL_TEST_DATA "/emulator-states/") + QLatin1String(fixture), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The floor's reading: open, the size, one read of the whole file, close; the decode of a
// compressed one (the zlib stream after FCEUX's 16-byte header, or Mednafen's gzip file).
int floorChoose(const QByteArray &native, int windowBits)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    (void)::pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    ::close(fd);
    if (windowBits == 0)
        return bytes.at(0x5D + 0x786);
    const QByteArray data = windowBits == TestSupport::Zlib::ZlibWindow
                                ? TestSupport::Zlib::unpack(QByteArrayView(bytes).sliced(16), windowBits, 1 << 17)
                                : TestSupport::Zlib::unpack(bytes, windowBits, 1 << 18);
    return data.at(data.size() / 2);
}

void benchChoosing(const QString &folder)
{
    struct Case
    {
        const char *label;
        const char *fixture;
        const char *name;
        int windowBits; // 0: stored
        double goal;
    };
    const std::array<Case, 3> cases{{{"FCEUX, stored", "fceux-2.6.5_lua.fcs", "zelda2.fcs", 0, 1.3},
                          {"FCEUX, zlib", "fceux-2.6.5_hotkey.fc3", "zelda2.fc3", TestSupport::Zlib::ZlibWindow, 1.2},
                          {"Mednafen, gzip", "mednafen-1.29.0_gzip.mc0", "zelda2.mc0", TestSupport::Zlib::GzipWindow, 1.2}}};
    frmMain window;
    window.show();
    std::printf("Choosing a file, median of %d rounds each, alternated\n", Rounds);
    for (const Case &c : cases) {
        const QString path = copyOfFixture(folder, c.fixture, QLatin1String(c.name));
        const QByteArray native = QFile::encodeName(path);
        volatile int sink = 0;
        std::vector<double> ours;
        std::vector<double> floor;
        const int repeats = c.windowBits == 0 ? 20 : 1;
        for (int round = 0; round < Rounds; ++round) {
            ours.push_back(microseconds([&] { sink = sink + window.chooseSaveState(path, &window); }, repeats));
            floor.push_back(microseconds([&] { sink = sink + floorChoose(native, c.windowBits); }, repeats));
        }
        report(c.label, ours, floor, c.goal);
    }
}

constexpr auto TimeFormat = "yyyy-MM-dd'T'HH-mm-ss.zzz'Z'";

// Fills folder with count copies, a millisecond apart, all of them names of one file: named by
// their time alone, or numbered in order too, as Quindrel names them now.
void makeCopies(const QString &folder, int count, bool numbered = false)
{
    const QByteArray first = QFile::encodeName(folder) + "/template";
    const int fd = ::open(first.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    (void)::write(fd, "copy", 4);
    ::close(fd);
    QDateTime time = QDateTime::fromString(QStringLiteral("2024-01-01T00-00-00.000Z"), QLatin1String(TimeFormat));
    for (int i = 1; i <= count; ++i) {
        const QByteArray number = numbered ? QByteArray::number(i).rightJustified(10, '0') + '-' : QByteArray();
        const QByteArray name = QFile::encodeName(folder) + '/' + number + time.toString(QLatin1String(TimeFormat)).toLatin1() + ".ST0";
        (void)::link(first.constData(), name.constData());
        time = time.addMSecs(1);
    }
    ::unlink(first.constData());
}

// Whether a name is shape exactly, a '0' for any digit: a copy's name, its number (if it has
// one), its time and the file's ending.
bool floorHasShape(const char *name, const char *shape)
{
    if (std::strlen(name) != std::strlen(shape))
        return false;
    for (std::size_t i = 0; shape[i]; ++i) {
        if (shape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != shape[i])
            return false;
    }
    return true;
}

bool floorIsCopy(const char *name)
{
    return floorHasShape(name, "0000-00-00T00-00-00.000Z.ST0");
}

void floorBackUp(const QByteArray &file, const QByteArray &folder)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    (void)::pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    ::close(fd);
    const QByteArray temporary = folder + "/.copy";
    const int copy = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    (void)::write(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::fsync(copy);
    ::close(copy);
    const QByteArray name = folder + '/'
                            + QDateTime::currentDateTimeUtc().toString(QLatin1String(TimeFormat)).toLatin1() + ".ST0";
    (void)::link(temporary.constData(), name.constData());
    ::unlink(temporary.constData());

    std::vector<std::string> copies;
    DIR *dir = ::opendir(folder.constData());
    while (const dirent *entry = ::readdir(dir)) {
        if (floorIsCopy(entry->d_name))
            copies.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(copies.begin(), copies.end());
    const int where = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i + Quindrel::Backups::KeptPerFile < copies.size(); ++i)
        ::unlinkat(where, copies[i].c_str(), 0);
    ::close(where);
}

void benchPruning(const QString &folder)
{
    const QString path = folder + QStringLiteral("/ZELDA2.ST0");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(0x2800, '\0')) != 0x2800)
            std::exit(1);
    }
    const QString copies = Quindrel::Backups::folderOf(path);
    const QByteArray floorCopies = QFile::encodeName(folder) + "/floor-copies";
    ::mkdir(floorCopies.constData(), 0700);
    // The first copy makes the folders.
    {
        const auto file = Quindrel::FileSystem::File::open(path, Quindrel::FileSystem::File::Access::Read);
        Quindrel::Backups::backUpOnce(path, file, {file.snapshot(), {}}, Quindrel::LargestSaveState);
    }
    std::vector<double> ours;
    std::vector<double> floor;
    for (int round = 0; round < PruneRounds; ++round) {
        makeCopies(copies, 10000);
        Quindrel::Backups::startNewRun();
        const Quindrel::FileSystem::File file =
            Quindrel::FileSystem::File::open(path, Quindrel::FileSystem::File::Access::Read);
        const Quindrel::FileSnapshot seen = file.snapshot();
        ours.push_back(microseconds([&] { Quindrel::Backups::backUpOnce(path, file, {seen, {}}, Quindrel::LargestSaveState); }) / 1000.0);
        makeCopies(QFile::decodeName(floorCopies), 10000);
        floor.push_back(microseconds([&] { floorBackUp(QFile::encodeName(path), floorCopies); }) / 1000.0);
    }
    if (QDir(copies).entryList(QDir::Files).size() != Quindrel::Backups::KeptPerFile)
        std::printf("  (the copies were not pruned to %d)\n", Quindrel::Backups::KeptPerFile);
    const double ratio = median(ours) / median(floor);
    std::printf("Backups: a new copy and the folder of 10,000 copies pruned to 20, median of %d rounds\n", PruneRounds);
    std::printf("  %-30s Quindrel %9.1f ms   floor %9.1f ms   ratio %.2f\n", "copy and prune", median(ours),
                median(floor), ratio);
}

bool floorIsNumberedCopy(const char *name)
{
    return floorHasShape(name, "0000000000-0000-00-00T00-00-00.000Z.ST0");
}

long long floorDigits(const char *text, int count)
{
    long long number = 0;
    for (int i = 0; i < count; ++i)
        number = number * 10 + (text[i] - '0');
    return number;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long floorDaysFromCivil(long long year, long long month, long long day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The floor of the Backups window's list: the rows of the copies in folder, newest first.
void floorListCopies(const QByteArray &folder, QListWidget *list)
{
    struct Row
    {
        long long number;
        std::time_t time;
        long long size;
    };
    std::vector<Row> rows;
    DIR *dir = ::opendir(folder.constData());
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (!floorIsNumberedCopy(name))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name, &info, 0) != 0)
            continue;
        const char *time = name + 11;
        const long long days = floorDaysFromCivil(floorDigits(time, 4), floorDigits(time + 5, 2), floorDigits(time + 8, 2));
        const long long seconds = days * 86400 + floorDigits(time + 11, 2) * 3600 + floorDigits(time + 14, 2) * 60
                                  + floorDigits(time + 17, 2);
        rows.push_back({floorDigits(name, 10), static_cast<std::time_t>(seconds), static_cast<long long>(info.st_size)});
    }
    ::closedir(dir);
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.number > b.number; });
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row &row : rows) {
        std::tm local {};
        ::localtime_r(&row.time, &local);
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d   %lld bytes", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, row.size);
        texts.append(QString::fromLatin1(text.data()));
    }
    list->clear();
    list->addItems(texts);
    list->setCurrentRow(0);
}

void benchListing(const QString &folder)
{
    const QString path = folder + QStringLiteral("/LISTED.ST0");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(0x2800, '\0')) != 0x2800)
            std::exit(1);
    }
    Quindrel::SaveStateDocument document;
    (void)document.open(path, 0);
    frmBackups window(nullptr, document);
    window.show();
    QWidget floorWindow;
    floorWindow.resize(272, 200);
    auto *floorList = new QListWidget(&floorWindow);
    floorList->setGeometry(8, 38, 256, 120);
    floorWindow.show();
    const QString copies = Quindrel::Backups::folderOf(path);
    const QByteArray floorCopies = QFile::encodeName(folder) + "/floor-listed";
    QDir().mkpath(copies);
    ::mkdir(floorCopies.constData(), 0700);
    std::printf("The Backups window's list, median of %d rounds, alternated\n", PruneRounds);
    int made = 0;
    for (const int count : {1000, 10000}) {
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        QDir(QFile::decodeName(floorCopies)).removeRecursively();
        ::mkdir(floorCopies.constData(), 0700);
        makeCopies(copies, count, true);
        makeCopies(QFile::decodeName(floorCopies), count, true);
        made = count;
        std::vector<double> ours;
        std::vector<double> floor;
        for (int round = 0; round < PruneRounds; ++round) {
            ours.push_back(microseconds([&] { window.followSaveState(); }) / 1000.0);
            floor.push_back(microseconds([&] { floorListCopies(floorCopies, floorList); }) / 1000.0);
        }
        const auto *list = window.findChild<QListWidget *>(QStringLiteral("lstBackups"));
        if (list->count() != made || floorList->count() != made)
            std::printf("  (listed %d and %d of %d copies)\n", list->count(), floorList->count(), made);
        const double ratio = median(ours) / median(floor);
        std::printf("  %6d copies %17s Quindrel %9.2f ms   floor %9.2f ms   ratio %.2f (goal <= 1.50)%s   %.2f us a "
                    "copy\n",
                    count, "", median(ours), median(floor), ratio, ratio <= 1.5 ? "" : "  MISSED",
                    median(ours) * 1000.0 / count);
    }
}

double peakMiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

long pageFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void benchMemory(const QString &folder)
{
    struct Case
    {
        const char *label;
        const char *fixture;
        const char *name;
    };
    const std::array<Case, 3> cases{{{"NESticle", nullptr, "ZELDA2.ST1"},
                          {"FCEUX, zlib", "fceux-2.6.5_hotkey.fc3", "memory.fc3"},
                          {"Mednafen, gzip (178 KB)", "mednafen-1.29.0_gzip.mc0", "memory.mc0"}}};
    std::printf("Memory over 10,000 Saves (one field each, through the document), peak resident size\n");
    for (const Case &c : cases) {
        QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        if (c.fixture) {
            path = copyOfFixture(folder, c.fixture, QLatin1String(c.name));
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(0x2800, '\0')) != 0x2800)
                std::exit(1);
        }
        Quindrel::SaveStateDocument document;
        (void)document.open(path, 0);
        double atThousand = 0;
        long faultsAtThousand = 0;
        for (int save = 1; save <= 10000; ++save) {
            const Quindrel::FieldChange change{Quindrel::Fields::Candle, save & 1};
            (void)document.write({&change, 1});
            if (save == 1000) {
                atThousand = peakMiB();
                faultsAtThousand = pageFaults();
            }
        }
        const double atTenThousand = peakMiB();
        const double faultsPerSave = static_cast<double>(pageFaults() - faultsAtThousand) / 9000.0;
        std::printf("  %-30s after 1,000: %6.1f MiB   after 10,000: %6.1f MiB   grew %.1f MiB%s   page faults "
                    "per Save %.1f\n",
                    c.label, atThousand, atTenThousand, atTenThousand - atThousand,
                    atTenThousand - atThousand < 1.0 ? "" : "  NOT FLAT", faultsPerSave);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // The backups go to a data folder of the benchmark's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchChoosing(dir.path());
    std::printf("\n");
    benchPruning(dir.path());
    std::printf("\n");
    benchListing(dir.path());
    std::printf("\n");
    benchMemory(dir.path());
    return 0;
}
