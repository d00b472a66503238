// One field access (ReadByte, WriteByte) against a floor that does the same open, positioned read
// or write, and close with plain system calls. Prints the median time per access of each, and the
// ratio against the goal (1.2 for a read, 1.3 for a write).

#include "savestate/quindrel.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

void report(const char *what, double quindrel, double floor, double goal)
{
    std::printf("%-10s Quindrel %8.0f ns   system calls %8.0f ns   ratio %.2f (goal <= %.2f)%s\n", what, quindrel,
                floor, quindrel / floor, goal, quindrel / floor <= goal ? "" : "  MISSED");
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
    // The floor of a read: open, one pread, close.
    const auto bareRead = [&] {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        unsigned char byte = 0;
        if (::pread(fd, &byte, 1, Offset) == 1)
            sink = sink + byte;
        ::close(fd);
    };
    const auto [read, readFloor] = alternated([&] { sink = sink + Quindrel::ReadByte(Address); },
                                              bareRead);
    const auto [write, writeFloor] = alternated([&] { Quindrel::WriteByte(Address, 16.0); },
                                                [&] {
                                                    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
                                                    const unsigned char byte = 16;
                                                    if (::pwrite(fd, &byte, 1, Offset) == 1)
                                                        sink = sink + 1;
                                                    ::close(fd);
                                                });

    // The floor again with the one check that no access goes without: the fstat that refuses
    // anything but an ordinary file.
    const auto [checked, checkedFloor] = alternated(
        [&] {
            const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            unsigned char byte = 0;
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::pread(fd, &byte, 1, Offset) == 1)
                sink = sink + byte;
            ::close(fd);
        },
        bareRead);

    std::printf("One field access, median of %d batches of %d\n", Batches, AccessesPerBatch);
    report("ReadByte", read, readFloor, 1.2);
    report("WriteByte", write, writeFloor, 1.3);
    std::printf("(the floor with an fstat added costs %.2f times the floor: %.0f ns against %.0f)\n",
                checked / checkedFloor, checked, checkedFloor);
    return 0;
}
