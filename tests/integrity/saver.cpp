// Writes one byte of a save state as the program's Save does, in a process of its own, so that
// the suites can load an interposer into it or end it with a signal.
//   saver FILE ADDRESS VALUE     ADDRESS in hexadecimal (0793); prints "saved", or the message.

#include "savestate/process.h"
#include "savestate/quindrel.h"
#include "savestate/saveerror.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: saver FILE ADDRESS VALUE\n", stderr);
        return 2;
    }
    Quindrel::setUpProcess();
    Quindrel::SaveStatePath = QFile::decodeName(argv[1]);
    Quindrel::SaveStateSlot = 0;
    try {
        Quindrel::WriteByte(static_cast<std::uint16_t>(QByteArray(argv[2]).toUInt(nullptr, 16)), QByteArray(argv[3]).toDouble());
    } catch (const Quindrel::SaveStateError &error) {
        std::fputs(error.message().toUtf8().constData(), stdout);
        return 1;
    }
    std::fputs("saved", stdout);
    return 0;
}
