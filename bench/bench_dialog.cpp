// The open dialog on big folders and many mounts, against a floor: each from its construction to
// its first frame (shown, laid out, painted), alternated, on the offscreen platform.
//   bench_dialog            folders of 5,000 and 50,000 save states, and the cost of each entry
//                           at both sizes; 20,000 other files and 20 states
//   bench_dialog --mounts N the drive list and the dialog with N more mounts, in a mount namespace
//                           of its own (root only: else it says so and skips)
// The floor does only what such a dialog needs: reads the mount table and keeps the disks once
// each (a set), reads the folder once, keeps the names with a save state's ending, folds the case
// of each name once and sorts them by that, and shows them in a list model of rows of one height,
// beside a combo box and a folder list.

#include "app/drives.h"
#include "app/frmopendialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QSet>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 21;

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Shows window and returns once its first frame is painted and flushed.
void waitForFirstFrame(QWidget *window)
{
    QEventLoop loop;
    struct Watch final : QObject
    {
        QEventLoop *loop = nullptr;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
                QTimer::singleShot(0, loop, &QEventLoop::quit); // after the expose is painted
            return false;
        }
    } watch;
    watch.loop = &loop;
    window->winId();
    window->windowHandle()->installEventFilter(&watch);
    window->show();
    loop.exec();
    window->windowHandle()->removeEventFilter(&watch);
}

double firstFrameMs(const std::function<QWidget *()> &make)
{
    QElapsedTimer clock;
    clock.start();
    QWidget *window = make();
    waitForFirstFrame(window);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// The endings of the names that the emulators give their files.
constexpr std::array Endings{
    ".fcs",    ".fc0",    ".fc1",    ".fc2",    ".fc3",    ".fc4",    ".fc5",    ".fc6",    ".fc7",    ".fc8",
    ".fc9",    ".mc0",    ".mc1",    ".mc2",    ".mc3",    ".mc4",    ".mc5",    ".mc6",    ".mc7",    ".mc8",
    ".mc9",    ".nst",    ".state",  ".state1", ".state2", ".state3", ".state4", ".state5", ".state6", ".state7",
    ".state8", ".state9", ".mss",    ".sav",    ".srm",    ".sta",    ".st0",    ".st1",    ".st2",    ".st3",
    ".st4",    ".st5",    ".st6",    ".st7",    ".st8",    ".st9",    ".state.auto"};

// By the name's last ending, or its last two: looked up in the sorted endings.
bool floorMatches(const char *name)
{
    static const std::vector<std::string> sorted = [] {
        std::vector<std::string> endings(Endings.begin(), Endings.end());
        std::sort(endings.begin(), endings.end());
        return endings;
    }();
    const char *last = std::strrchr(name, '.');
    for (int dots = 0; last && dots < 2; ++dots) {
        std::string ending(last);
        for (char &c : ending)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::binary_search(sorted.begin(), sorted.end(), ending))
            return true;
        while (last > name && *--last != '.') {
        }
        if (*last != '.')
            break;
    }
    return false;
}

// The floor's disks: the mount table read once, each mount point of a device kept once.
QStringList floorMounts()
{
    QStringList points;
    QSet<QByteArray> seen;
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray &line : table.readAll().split('\n')) {
        if (!line.startsWith("/dev/"))
            continue;
        const qsizetype start = line.indexOf(' ') + 1;
        const QByteArray point = line.mid(start, line.indexOf(' ', start) - start);
        if (!seen.contains(point)) {
            seen.insert(point);
            points << QString::fromUtf8(point);
        }
    }
    points.sort(Qt::CaseInsensitive);
    return points;
}

QWidget *floorDialog(const QString &folder)
{
    auto *window = new QWidget(nullptr, Qt::Dialog);
    window->setFixedSize(272, 224);
    auto *drives = new QComboBox(window);
    drives->setGeometry(0, 0, 273, 22);
    for (const QString &point : floorMounts())
        drives->addItem(point, point);
    auto *folders = new QListWidget(window);
    folders->setGeometry(0, 24, 137, 198);
    folders->setUniformItemSizes(true);
    QStringList chain;
    for (QDir dir(folder);;) {
        chain.prepend(dir.dirName());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    folders->addItems(chain);

    QStringList names;
    const QByteArray native = QFile::encodeName(folder);
    if (DIR *dir = ::opendir(native.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_type == DT_REG && entry->d_name[0] != '.' && floorMatches(entry->d_name))
                names << QFile::decodeName(entry->d_name);
        }
        ::closedir(dir);
    }
    // Each name's case folded once, then sorted by it: then by case where only the case differs.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (QString &name : names)
        keyed.emplace_back(name.toCaseFolded(), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto &[key, name] : keyed)
        names << std::move(name);
    auto *files = new QListView(window);
    files->setGeometry(136, 24, 137, 132);
    files->setUniformItemSizes(true);
    files->setModel(new QStringListModel(names, files));
    return window;
}

QWidget *quindrelDialog()
{
    return new frmOpenDialog(nullptr);
}

void makeFiles(const QString &folder, int count, const char *pattern)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(folder) + '/' + QByteArray(pattern).replace("%", QByteArray::number(i));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
}

// goal: the ratio to meet, or 0 where none is set; entries: where more than 0, the cost of each
// entry of the folder is printed too.
void report(const char *what, const QString &folder, double goal, int entries = 0)
{
    if (!QDir::setCurrent(folder))
        std::exit(1);
    // Once each first: the fonts, the styles and the folder's entries are in memory for both.
    (void)firstFrameMs(quindrelDialog);
    (void)firstFrameMs([&] { return floorDialog(folder); });
    std::vector<double> ours;
    std::vector<double> floor;
    for (int round = 0; round < Rounds; ++round) {
        ours.push_back(firstFrameMs(quindrelDialog));
        floor.push_back(firstFrameMs([&] { return floorDialog(folder); }));
    }
    const double ratio = median(ours) / median(floor);
    std::printf("  %-34s Quindrel %7.1f ms   floor %7.1f ms   ratio %.2f", what, median(ours), median(floor), ratio);
    if (goal > 0)
        std::printf(" (goal <= %.2f)%s", goal, ratio <= goal ? "" : "  MISSED");
    std::printf("\n");
    if (entries > 0)
        std::printf("  %-34s Quindrel %7.2f us   floor %7.2f us\n", "  each entry", median(ours) * 1e3 / entries,
                    median(floor) * 1e3 / entries);
}

// The drive list alone: the mount table read and the disks listed.
void reportDrives()
{
    std::vector<double> ours;
    std::vector<double> floor;
    volatile qsizetype sink = 0;
    for (int round = 0; round < Rounds * 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        sink = sink + drives().size();
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        sink = sink + floorMounts().size();
        floor.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const double ratio = median(ours) / median(floor);
    std::printf("  %-34s Quindrel %7.2f ms   floor %7.2f ms   ratio %.2f (goal <= 1.50)%s\n", "drive list", median(ours),
                median(floor), ratio, ratio <= 1.5 ? "" : "  MISSED");
}

// A mount namespace of this process's own, with count more tmpfs mounts of "devices" in it;
// false where the system does not let this process make one.
// The mount points are made in a tmpfs over /tmp, so that all of it goes with the process.
bool mountMany(int count)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("quindrel-bench", "/tmp", "tmpfs", MS_NOATIME, nullptr) != 0)
        return false;
    const QByteArray where = "/tmp";
    for (int i = 0; i < count; ++i) {
        const QByteArray point = where + "/disk" + QByteArray::number(i);
        const QByteArray device = "/dev/quindrel-bench" + QByteArray::number(i);
        if (::mkdir(point.constData(), 0700) != 0
            || ::mount(device.constData(), point.constData(), "tmpfs", MS_NOATIME, "size=4k") != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool mounts = argc == 3 && std::strcmp(argv[1], "--mounts") == 0;
    if (mounts) {
        // Before any thread exists: only then may the process leave its mount namespace.
        const int count = std::atoi(argv[2]);
        if (!mountMany(count)) {
            std::printf("The drive list with %d mounts: skipped, this process cannot make a mount namespace of its "
                        "own with them (it needs root).\n", count);
            return 0;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        std::printf("The drive list and the open dialog with %d more mounts (%d rounds, median)\n", count, Rounds * 3);
        reportDrives();
        QTemporaryDir dir;
        makeFiles(dir.path(), 20, "zelda2-%.st0");
        report("dialog's first frame, 20 states", dir.path(), 1.5);
        return 0; // the namespace, its mounts and their folders go with the process
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("The open dialog's first frame, median of %d rounds each, alternated, offscreen\n", Rounds);
    for (const auto &[count, what] : {std::pair{5000, "5,000 save states"}, std::pair{50000, "50,000 save states"}}) {
        QTemporaryDir dir;
        makeFiles(dir.path(), count, "zelda2-%.st0");
        report(what, dir.path(), 1.5, count);
        QDir::setCurrent(QDir::rootPath());
    }
    {
        QTemporaryDir dir;
        makeFiles(dir.path(), 20000, "picture-%.png");
        makeFiles(dir.path(), 20, "zelda2-%.fc0");
        // No goal: the floor decodes only the names it keeps, Quindrel every name of the folder.
        report("20,000 other files and 20 states", dir.path(), 0);
        QDir::setCurrent(QDir::rootPath());
    }
    return 0;
}
