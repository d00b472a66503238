// Writes one byte of a save state as the program's Save does, in a process of its own, so that
// the suites can load an interposer into it or end it with a signal.
//   saver FILE ADDRESS VALUE     ADDRESS in hexadecimal (0793); prints "saved", or the message.
// With QUINDREL_SAVER_HANDLER=1 it saves once, then sets a SIGBUS handler of its own (which prints
// "the program's own handler" and ends with 9), as a program may after its first save, and saves
// again. With QUINDREL_SAVER_READS_FIRST=1 it reads the file as a window does, stops itself
// (SIGSTOP) for the suite to play another program meanwhile, and then saves a Save of that
// reading; with =plain, a save of no reading, as the routines of quindrel.h save; with =commit it
// opens the file for the write and stages the field, stops, and then writes it; with =again it
// saves a Save of a reading, stops, and saves again from that reading, and where that is refused
// as stale, reads the file anew, as the question's Yes does, and saves from that reading; with
// =bits it saves each bit of VALUE as a flag of its own and 1 at ADDRESS + 8, in one Save.
// QUINDREL_SAVER_THEN=signal sends it SIGBUS after the save, as another program may;
// =fault touches a page of a mapping of its own past the end of its file. It dumps no core.

#include "savestate/system/process.h"
#include "savestate/document/quindrel.h"
#include "savestate/document/savestatedocument.h"
#include "savestate/game/saveerror.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A fault of the program's own: a page of its own mapping, the file behind it cut short.
void faultOnItsOwnMapping()
{
    std::FILE *file = std::tmpfile();
    const int fd = file ? ::fileno(file) : -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (fd < 0 || ::ftruncate(fd, page) != 0)
        return;
    void *mapped = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        return;
    const char byte = *static_cast<volatile const char *>(mapped);
    std::printf("read %d past the end\n", byte);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: saver FILE ADDRESS VALUE\n", stderr);
        return 2;
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    Quindrel::setUpProcess();
    Quindrel::SaveStatePath = QFile::decodeName(argv[1]);
    Quindrel::SaveStateSlot = 0;
    const auto address = static_cast<std::uint16_t>(QByteArray(argv[2]).toUInt(nullptr, 16));
    const double value = QByteArray(argv[3]).toDouble();
    try {
        if (qgetenv("QUINDREL_SAVER_HANDLER") == "1") {
            Quindrel::WriteByte(address, value);
            struct sigaction own {};
            own.sa_handler = [](int) {
                constexpr std::string_view said = "the program's own handler";
                (void)::write(STDOUT_FILENO, said.data(), said.size());
                ::_exit(9);
            };
            sigemptyset(&own.sa_mask);
            ::sigaction(SIGBUS, &own, nullptr);
        }
        const QByteArray readsFirst = qgetenv("QUINDREL_SAVER_READS_FIRST");
        if (readsFirst == "commit") {
            Quindrel::SaveStateFile file(Quindrel::SaveStatePath, 0, Quindrel::SaveStateFile::Access::Write);
            file.stage({"field", address, 1}, static_cast<int>(value));
            ::raise(SIGSTOP);
            file.commit();
        } else if (readsFirst == "again") {
            Quindrel::SaveStateDocument document;
            Quindrel::SaveStateDocument::Reading reading = document.open(Quindrel::SaveStatePath, 0);
            const Quindrel::FieldChange change{{"field", address, 1}, static_cast<int>(value)};
            reading = document.write({&change, 1}, &reading);
            ::raise(SIGSTOP);
            try {
                (void)document.write({&change, 1}, &reading);
            } catch (const Quindrel::StaleReadingError &) {
                reading = document.read([](Quindrel::SaveStateFile &) {});
                (void)document.write({&change, 1}, &reading);
            }
        } else if (readsFirst == "bits") {
            // Each bit of VALUE as a flag of its own, as two flags of one byte are saved, and a byte
            // eight further on.
            std::vector<Quindrel::FieldChange> changes;
            for (int bit = 1; bit < 0x100; bit <<= 1) {
                if ((static_cast<int>(value) & bit) != 0)
                    changes.push_back({{"flag", address, 1}, bit, static_cast<std::uint8_t>(bit)});
            }
            changes.push_back({{"after", static_cast<std::uint16_t>(address + 8), 1}, 1});
            Quindrel::SaveStateDocument document;
            (void)document.open(Quindrel::SaveStatePath, 0);
            (void)document.write(changes, nullptr);
        } else if (readsFirst == "1" || readsFirst == "plain") {
            Quindrel::SaveStateDocument document;
            const Quindrel::SaveStateDocument::Reading reading = document.open(Quindrel::SaveStatePath, 0);
            ::raise(SIGSTOP);
            const Quindrel::FieldChange change{{"field", address, 1}, static_cast<int>(value)};
            (void)document.write({&change, 1}, readsFirst == "1" ? &reading : nullptr);
        } else {
            Quindrel::WriteByte(address, value);
        }
        const QByteArray then = qgetenv("QUINDREL_SAVER_THEN");
        if (then == "signal")
            ::kill(::getpid(), SIGBUS);
        else if (then == "fault")
            faultOnItsOwnMapping();
    } catch (const Quindrel::SaveStateError &error) {
        std::fputs(error.message().toUtf8().constData(), stdout);
        return 1;
    }
    std::fputs("saved", stdout);
    return 0;
}
