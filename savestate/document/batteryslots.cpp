#include "savestate/document/batteryslots.h"

#include "savestate/document/savestatefile.h"

namespace Quindrel {

std::array<BatterySlot, 3> readBatterySlots(const QString &path)
{
    SaveStateFile file(path, 0, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
    return readBatterySlots(file);
}

std::array<BatterySlot, 3> readBatterySlots(SaveStateFile &file)
{
    if (file.size() != BatterySaveSize)
        file.fail(QStringLiteral("It holds %1 bytes; a battery save of Zelda 2 holds 8192. Choose the game's battery "
                                 "save, or a save state.")
                      .arg(file.size()));
    return batterySlotsOf(file.bytes());
}

} // namespace Quindrel
