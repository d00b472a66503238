// An editor's load and Save on each format's real file, through the document as the editors do
// (the layout known from the access before), against a floor program that does the least such a
// change needs. For a stored RAM block there are two floors: the bare calls (open, a pread of the
// fields or one pwrite of the eight fields, which follow each other in the file, close), and
// those with the checks that every access makes (the fstat that refuses anything but an ordinary
// file; for a Save also the pread of the old bytes, for putting them back, and the write through a
// mapping, which cannot lengthen a file that another program cut short). For a compressed file:
// read it whole, decode, patch, encode, write a temporary file, sync it, rename it over the
// original and sync the folder (what a save that cannot lose the file needs). The editor is the
// Item editor: eight fields, $0785-$078C. Prints the median of many alternated rounds, and the
// ratios; the goals are against the floors with the checks.

#include "savestate/game/fieldmap.h"
#include "savestate/document/savestatedocument.h"
#include "savestate/document/savestatefile.h"
#include "tests/support/zlibstreams.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 301;
using Quindrel::SaveStateFile;

constexpr std::array ItemFields{Quindrel::Fields::Candle, Quindrel::Fields::Glove, Quindrel::Fields::Raft,
                                Quindrel::Fields::Boots,  Quindrel::Fields::Plunger, Quindrel::Fields::Cross,
                                Quindrel::Fields::Hammer, Quindrel::Fields::Key};

enum class Packing { Stored, Zlib, Gzip, Rzip, NestopiaRam };

struct Case
{
    const char *label;
    const char *file;
    Packing packing;
    qint64 ram; // of $0000: in the file when stored, in the decoded data otherwise
};

const std::array<Case, 9> Cases{{
    {"NESticle", nullptr, Packing::Stored, 0x2000},
    {"FCEUX, stored", "fceux-2.6.5_lua.fcs", Packing::Stored, 0x5D},
    {"FCEUX, zlib", "fceux-2.6.5_hotkey.fc3", Packing::Zlib, 0x5D - 16},
    {"Mednafen, stored", "mednafen-1.29.0_raw.mc0", Packing::Stored, 0x2A182},
    {"Mednafen, gzip", "mednafen-1.29.0_gzip.mc0", Packing::Gzip, 0x2A182},
    {"Nestopia", "nestopia-1.52.0_f5.nst", Packing::Stored, 0x38},
    {"Nestopia, zlib RAM", "nestopia-zlib-ram.nst", Packing::NestopiaRam, 0},
    {"RetroArch, stored", "retroarch-1.14.0_nestopia_auto.state", Packing::Stored, 0x48},
    {"RetroArch, RZIP", "retroarch-1.14.0_nestopia_rzip.state", Packing::Rzip, 0x48},
}};

// The time of one action, run repeats times in a row: a stored file's actions last about as long
// as reading the clock, and are timed in batches.
double microseconds(const std::function<void()> &action, int repeats)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        action();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

QByteArray readWhole(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes(static_cast<qsizetype>(::lseek(fd, 0, SEEK_END)), Qt::Uninitialized);
    (void)::pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    ::close(fd);
    return bytes;
}

QByteArray inflated(const char *data, qsizetype size, int windowBits, qsizetype limit)
{
    return TestSupport::Zlib::unpack(QByteArrayView(data, size), windowBits, limit);
}

QByteArray deflated(const QByteArray &data, int windowBits)
{
    return TestSupport::Zlib::pack(data, windowBits);
}

// The floor's decoding: the data in which $0000 lies at the case's offset.
QByteArray decode(const Case &c, const QByteArray &file)
{
    switch (c.packing) {
    case Packing::Zlib:
        return inflated(file.constData() + 16, file.size() - 16, 15, 1 << 17);
    case Packing::Gzip:
        return inflated(file.constData(), file.size(), 31, 1 << 18);
    case Packing::Rzip: {
        QByteArray data;
        for (qsizetype at = 20; at < file.size();) {
            quint32 length = 0;
            std::memcpy(&length, file.constData() + at, 4);
            data += inflated(file.constData() + at + 4, length, 15, 1 << 17);
            at += 4 + length;
        }
        return data;
    }
    case Packing::NestopiaRam: { // the RAM chunk (its length at 51) holds a flag byte, then zlib
        quint32 length = 0;
        std::memcpy(&length, file.constData() + 51, 4);
        return inflated(file.constData() + 56, length - 1, 15, 0x800);
    }
    case Packing::Stored:
        break;
    }
    return file;
}

QByteArray encode(const Case &c, const QByteArray &file, const QByteArray &data)
{
    switch (c.packing) {
    case Packing::Zlib:
        return file.left(16) + deflated(data, 15);
    case Packing::Gzip:
        return deflated(data, 31);
    case Packing::Rzip:
        return file.left(20) + deflated(data, 15); // one chunk: the state is smaller than a chunk
    case Packing::NestopiaRam:
        return file.left(56) + deflated(data, 15) + QByteArray(32, '\0');
    case Packing::Stored:
        break;
    }
    return data;
}

void replace(const QByteArray &path, const QByteArray &bytes)
{
    const QByteArray temporary = path + ".floor";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    (void)::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.constData(), path.constData());
    const int folder = ::open(path.left(path.lastIndexOf('/') + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    std::printf("An editor's load and Save (8 fields), median of %d rounds, in microseconds\n", Rounds);
    std::printf("%-20s %8s %8s %6s   %8s %8s %6s   %-22s\n", "", "load", "floor", "ratio", "Save", "floor", "ratio",
                "bare floor: load, Save");
    bool allMet = true;
    for (const Case &c : Cases) {
        // Named as its emulator names it: a NESticle state has nothing else to tell it by.
        const QString path = dir.filePath(QStringLiteral("state-%1.%2")
                                              .arg(QString::fromLatin1(c.label).replace(' ', '_').remove(','),
                                                   c.file ? QFileInfo(QString::fromLatin1(c.file)).suffix() : QStringLiteral("st0")));
        // The floor works on a copy of its own: Quindrel's file changes only by Quindrel's Saves, as
        // an editor's does, so that the layout found before still holds.
        const QString floorPath = path + QStringLiteral(".floor-copy");
        const QByteArray native = QFile::encodeName(floorPath);
        for (const QString &copy : {path, floorPath}) {
            QFile file(copy);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            if (c.file) {
                QFile fixture(QStringLiteral(QUINDREL_TEST_DATA "/emulator-states/") + QLatin1String(c.file));
                if (!fixture.open(QIODevice::ReadOnly))
                    return 1;
                file.write(fixture.readAll());
            } else {
                file.write(QByteArray(0x2800, '\0'));
            }
        }
        Quindrel::SaveStateDocument document;
        (void)document.open(path, 0);
        std::vector<double> load;
        std::vector<double> loadFloor;
        std::vector<double> save;
        std::vector<double> saveFloor;
        std::vector<double> bareLoadFloor;
        std::vector<double> bareSaveFloor;
        volatile int sink = 0;
        const int repeats = c.packing == Packing::Stored ? 20 : 1;
        const auto timed = [repeats](const std::function<void()> &action) { return microseconds(action, repeats); };
        for (int round = 0; round < Rounds; ++round) {
            const int value = round & 1;
            load.push_back(timed([&] {
                (void)document.read([&](SaveStateFile &file) {
                    for (const Quindrel::Field &field : ItemFields)
                        sink = sink + file.readByte(field);
                });
            }));
            loadFloor.push_back(timed([&] {
                if (c.packing == Packing::Stored) {
                    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
                    struct stat info {};
                    std::array<char, 8> bytes{};
                    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
                        (void)::pread(fd, bytes.data(), bytes.size(), c.ram + 0x785);
                    ::close(fd);
                    sink = sink + bytes[0];
                } else {
                    const QByteArray data = decode(c, readWhole(native));
                    sink = sink + data.at(c.ram + 0x785);
                }
            }));
            if (c.packing == Packing::Stored)
                bareLoadFloor.push_back(timed([&] {
                    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
                    std::array<char, 8> bytes{};
                    (void)::pread(fd, bytes.data(), bytes.size(), c.ram + 0x785);
                    ::close(fd);
                    sink = sink + bytes[0];
                }));
            save.push_back(timed([&] {
                std::array<Quindrel::FieldChange, ItemFields.size()> changes{};
                for (std::size_t i = 0; i < ItemFields.size(); ++i)
                    changes[i] = {ItemFields[i], value};
                (void)document.write(changes);
            }));
            saveFloor.push_back(timed([&] {
                if (c.packing == Packing::Stored) {
                    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
                    struct stat info {};
                    std::array<char, 8> old{};
                    const qint64 offset = c.ram + 0x785;
                    const qint64 page = offset / 4096 * 4096;
                    const auto span = static_cast<size_t>(offset + 8 - page);
                    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
                        && ::pread(fd, old.data(), old.size(), offset) == 8) {
                        void *mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, page);
                        if (mapped != MAP_FAILED) {
                            std::memset(static_cast<char *>(mapped) + (offset - page), value, 8);
                            ::munmap(mapped, span);
                        }
                    }
                    ::close(fd);
                    sink = sink + old[0];
                } else {
                    const QByteArray file = readWhole(native);
                    QByteArray data = decode(c, file);
                    data.replace(c.ram + 0x785, 8, QByteArray(8, static_cast<char>(value)));
                    replace(native, encode(c, file, data));
                }
            }));
            if (c.packing == Packing::Stored)
                bareSaveFloor.push_back(timed([&] {
                    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
                    const std::array<char, 8> bytes{static_cast<char>(value), static_cast<char>(value),
                                                    static_cast<char>(value), static_cast<char>(value),
                                                    static_cast<char>(value), static_cast<char>(value),
                                                    static_cast<char>(value), static_cast<char>(value)};
                    (void)::pwrite(fd, bytes.data(), bytes.size(), c.ram + 0x785);
                    ::close(fd);
                }));
            // The floor's file is the real one again for its next round.
            if (c.packing != Packing::Stored && c.file) {
                QFile::remove(floorPath);
                QFile::copy(QStringLiteral(QUINDREL_TEST_DATA "/emulator-states/") + QLatin1String(c.file), floorPath);
                QFile::setPermissions(floorPath, QFile::ReadOwner | QFile::WriteOwner);
            }
        }
        const double l = median(load);
        const double lf = median(loadFloor);
        const double s = median(save);
        const double sf = median(saveFloor);
        const bool met = l / lf <= 1.5 && s / sf <= (c.packing == Packing::Stored ? 1.2 : 1.15);
        allMet = allMet && met;
        const QByteArray bare = c.packing == Packing::Stored
                                    ? QByteArray::number(l / median(bareLoadFloor), 'f', 2) + ", "
                                          + QByteArray::number(s / median(bareSaveFloor), 'f', 2)
                                    : QByteArray();
        std::printf("%-20s %8.1f %8.1f %6.2f   %8.1f %8.1f %6.2f   %-22s%s\n", c.label, l, lf, l / lf, s, sf, s / sf,
                    bare.constData(), met ? "" : "  MISSED");
    }
    std::printf("goals: a load at most 1.50; a Save at most 1.20 stored, 1.15 compressed%s\n",
                allMet ? "" : " (missed where marked)");
    return 0;
}
