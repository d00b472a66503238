// Writes one byte of a save state as the program's Save does, in a process of its own, so that
// the suites can load an interposer into it or end it with a signal.
//   saver FILE ADDRESS VALUE     ADDRESS in hexadecimal (0793); prints "saved", or the message.
// With QUINDREL_SAVER_HANDLER=1 it saves once, then sets a SIGBUS handler of its own (which prints
// "the program's own handler" and ends with 9), as a program may after its first save, and saves
// again.

#include "savestate/system/process.h"
#include "savestate/document/quindrel.h"
#include "savestate/game/saveerror.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <string_view>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: saver FILE ADDRESS VALUE\n", stderr);
        return 2;
    }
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
        Quindrel::WriteByte(address, value);
    } catch (const Quindrel::SaveStateError &error) {
        std::fputs(error.message().toUtf8().constData(), stdout);
        return 1;
    }
    std::fputs("saved", stdout);
    return 0;
}
