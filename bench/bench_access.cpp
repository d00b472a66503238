// One field access (ReadByte, WriteByte) against two floors: the bare system calls (open, a
// positioned read or write, close), and those with the checks that every access makes, which
// no access goes without: the fstatfs that refuses the files that the system makes up (/proc),
// the fstat that refuses anything but an ordinary file, the whole file read and compared with its
// bytes as last seen (a change in the same second at the same size keeps the times), and for a
// write the save's locks, the look that the path still names the file locked, the file read again
// just before the store, and the mapping that cannot lengthen a file that another program cut
// short, with its end looked at before the store and after. Prints the median time per access of
// each and the ratios; the goals (1.2 for a read, 1.3 for a write) are against the floor with the
// checks.

#include "savestate/document/quindrel.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr int Batches = 41;
constexpr int AccessesPerBatch = 2000;
constexpr off_t Offset = 0x2796;        // the Stab techniques byte in a NESticle state
constexpr std::uint16_t Address = 0x0796; // its RAM address

double batchNanoseconds(const std::function<void()> &access)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < AccessesPerBatch; ++i)
        access();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / AccessesPerBatch;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The median time of one access of each, in nanoseconds, their batches alternated so that both
// see the same state of the machine.
std::pair<double, double> alternated(const std::function<void()> &quindrel, const std::function<void()> &floor)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int batch = 0; batch < Batches; ++batch) {
        ours.push_back(batchNanoseconds(quindrel));
        theirs.push_back(batchNanoseconds(floor));
    }
    return {median(ours), median(theirs)};
}

// Each ratio is that of its own alternated run; the time shown for Quindrel is the one run
// against the floor with the checks.
void report(const char *what, std::pair<double, double> againstBare, std::pair<double, double> againstChecked,
            double goal)
{
    const auto [quindrel, checked] = againstChecked;
    const double ratio = quindrel / checked;
    std::printf("%-10s Quindrel %6.0f ns   bare calls %6.0f ns (ratio %.2f)   with the checks %6.0f ns (ratio %.2f, "
                "goal <= %.2f)%s\n",
                what, quindrel, againstBare.second, againstBare.first / againstBare.second, checked, ratio, goal,
                ratio <= goal ? "" : "  MISSED");
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELDA2.ST0"));
    const QByteArray native = path.toLocal8Bit();
    {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::vector<char> state(0x2797, 0);
        if (fd < 0 || ::write(fd, state.data(), state.size()) != static_cast<ssize_t>(state.size()))
            return 1;
        ::close(fd);
    }
    Quindrel::SaveStatePath = path;

    volatile unsigned sink = 0;
    const auto quindrelRead = [&] { sink = sink + Quindrel::ReadByte(Address); };
    const auto quindrelWrite = [&] { Quindrel::WriteByte(Address, 16.0); };
    const auto bareRead = [&] {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        unsigned char byte = 0;
        if (::pread(fd, &byte, 1, Offset) == 1)
            sink = sink + byte;
        ::close(fd);
    };
    std::vector<char> lastSeen(0x2797, 0);
    std::vector<char> whole(0x2797);
    // The checks of an access: what the file is, and whether it holds the bytes last seen.
    const auto checkedOpen = [&](int flags) {
        const int fd = ::open(native.constData(), flags | O_CLOEXEC);
        struct statfs system {};
        struct stat info {};
        if (::fstatfs(fd, &system) != 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        return fd;
    };
    // The file read whole and compared with its bytes as last seen, which it then keeps. (The
    // comparison's answer is left aside: this file changes only by the accesses themselves.)
    const auto unchanged = [&](int fd) {
        const bool read = ::pread(fd, whole.data(), whole.size(), 0) == static_cast<ssize_t>(whole.size());
        sink = sink + (whole == lastSeen ? 1 : 0);
        lastSeen = whole;
        return read;
    };
    const auto checkedRead = [&] {
        const int fd = checkedOpen(O_RDONLY);
        if (fd >= 0 && unchanged(fd))
            sink = sink + static_cast<unsigned char>(whole[Offset]);
        ::close(fd);
    };
    const auto bareWrite = [&] {
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        const unsigned char byte = 16;
        if (::pwrite(fd, &byte, 1, Offset) == 1)
            sink = sink + 1;
        ::close(fd);
    };
    const auto checkedWrite = [&] {
        const int fd = checkedOpen(O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        struct stat opened {};
        struct stat named {};
        struct stat info {};
        const off_t page = Offset / 4096 * 4096;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0
            && ::fstat(fd, &opened) == 0 && ::stat(native.constData(), &named) == 0 && opened.st_ino == named.st_ino
            && unchanged(fd) && unchanged(fd) && ::fstat(fd, &info) == 0) {
            void *mapped = ::mmap(nullptr, Offset + 1 - page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, page);
            if (mapped != MAP_FAILED) {
                static_cast<unsigned char *>(mapped)[Offset - page] = 16;
                if (::fstat(fd, &info) == 0)
                    sink = sink + 1;
                ::munmap(mapped, Offset + 1 - page);
            }
        }
        ::close(fd);
    };
    const auto readBare = alternated(quindrelRead, bareRead);
    const auto readChecked = alternated(quindrelRead, checkedRead);
    const auto writeBare = alternated(quindrelWrite, bareWrite);
    const auto writeChecked = alternated(quindrelWrite, checkedWrite);

    std::printf("One field access, median of %d batches of %d\n", Batches, AccessesPerBatch);
    report("ReadByte", readBare, readChecked, 1.2);
    report("WriteByte", writeBare, writeChecked, 1.3);
    return 0;
}
