// Edits a save state as an editor's Save would, for the round trips through the emulators: every
// field of the map gets a new value (the byte fields 0x40, 0x41, ... in the map's order,
// Experience 0x1234) in one save. Usage: editstate FILE [SLOT]

#include "savestate/game/fieldmap.h"
#include "savestate/game/saveerror.h"
#include "savestate/document/savestatefile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: editstate FILE [SLOT]\n");
        return 2;
    }
    try {
        Quindrel::SaveStateFile file(arguments.at(1), arguments.size() > 2 ? arguments.at(2).toInt() : 0,
                                     Quindrel::SaveStateFile::Access::Write);
        int next = 0x40;
        for (const Quindrel::Field &field : Quindrel::FieldMap) {
            if (file.holds(field))
                file.stage(field, field.width == 2 ? 0x1234 : next);
            next += field.width == 2 ? 0 : 1;
        }
        file.commit();
        std::printf("edited %s (%s)\n", qPrintable(arguments.at(1)), qPrintable(file.format().name()));
    } catch (const Quindrel::SaveStateError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
