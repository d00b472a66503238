#include "savestate/commands/checks.h"

#include "savestate/document/savestatefile.h"
#include "savestate/game/fieldtable.h"
#include "savestate/game/playername.h"
#include "savestate/game/saveerror.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace Quindrel {

namespace {

using namespace Fields;

// A palace turns to stone only while its own item is held too: palace 1's is the Candle, and so
// on up to palace 6's Cross ($0785 + palace - 1).
constexpr std::array<Field, 6> PalaceItems{Candle, Glove, Raft, Boots, Plunger, Cross};
constexpr int CrystalsInAll = 6;
constexpr int BasementContainers = 7;

QString keyOf(const EditableValue &value)
{
    return QString::fromLatin1(value.key.data(), static_cast<qsizetype>(value.key.size()));
}

// "attack_level (Weapon Power)": the command line's name and the window's.
QString named(const EditableValue &value)
{
    const QLatin1String caption(value.caption.data(), static_cast<qsizetype>(value.caption.size()));
    return QStringLiteral("%1 (%2)").arg(keyOf(value), caption);
}

Finding finding(const char *rule, const EditableValue &value, int found, const QString &message)
{
    return {QLatin1String(rule), keyOf(value), found, message, {}, {}};
}

void mendTo(Finding &finding, const EditableValue &value, int mended)
{
    finding.changes = {{value.field, mended}};
    finding.mend = QStringLiteral("Mend sets %1 to %2.").arg(finding.key).arg(mended);
}

void noMend(Finding &finding, const QString &why)
{
    finding.mend = QStringLiteral("No mend: ") + why;
}

// A number outside the game's range of the table, mended by clamping it into that range.
void findOutside(SaveStateFile &file, QList<Finding> &findings, const char *rule, const EditableValue &value,
                 const QString &consequence)
{
    if (!file.holds(value.field))
        return;
    const int found = file.readNumber(value.field);
    const GameRange range = *value.game;
    if (range.holds(found))
        return;
    Finding f = finding(rule, value, found,
                        QStringLiteral("%1 is %2, outside the game's %3 to %4: %5")
                            .arg(named(value))
                            .arg(found)
                            .arg(range.minimum)
                            .arg(range.maximum)
                            .arg(consequence));
    mendTo(f, value, std::clamp(found, range.minimum, range.maximum));
    findings.append(f);
}

const EditableValue &valueOf(const Field &field)
{
    return editableValueOf(field);
}

void findLevels(SaveStateFile &file, QList<Finding> &findings)
{
    for (const Field &level : {WeaponPower, MaxMagicPower, MaxLife})
        findOutside(file, findings, "level-range", valueOf(level),
                    QStringLiteral("the game never sets such a level, and draws a level as one tile, so that 10 and "
                                   "above show as letters."));
}

void findContainers(SaveStateFile &file, QList<Finding> &findings)
{
    for (const Field &containers : {CurrentMagicPower, CurrentLife}) {
        if (!file.holds(containers))
            continue;
        findOutside(file, findings, "container-range", valueOf(containers),
                    QStringLiteral("the game's full meter, containers x 32 - 1 in 8 bits, is then %1 points.")
                        .arg(fullMeter(file.readByte(containers))));
    }
}

void findKeys(SaveStateFile &file, QList<Finding> &findings)
{
    findOutside(file, findings, "keys-range", valueOf(Keys), QStringLiteral("the game never gives more."));
}

void findCrystals(SaveStateFile &file, QList<Finding> &findings)
{
    findOutside(file, findings, "crystals-range", valueOf(Rupees),
                QStringLiteral("the game starts with 6 and counts down as each is placed; it draws the count as one "
                               "tile, and the Great Palace's barrier stays while the count is not 0."));
}

int palacesPlaced(SaveStateFile &file)
{
    return static_cast<int>(std::ranges::count_if(Palaces, [&file](const Field &palace) {
        return file.holds(palace) && file.readByte(palace) != 0;
    }));
}

void findCrystalCount(SaveStateFile &file, QList<Finding> &findings)
{
    if (!file.holds(Palaces.back()))
        return;
    const int placed = palacesPlaced(file);
    const int left = file.readByte(Rupees);
    if (placed + left == CrystalsInAll)
        return;
    const QString outcome =
        placed + left < CrystalsInAll
            ? QStringLiteral("the game refuses to place a crystal when none is left, so %1 palace(s) can never take "
                             "theirs.")
                  .arg(CrystalsInAll - placed - left)
            : QStringLiteral("once every palace holds its crystal, %1 are still left, and the Great Palace's barrier "
                             "stays while any is.")
                  .arg(placed + left - CrystalsInAll);
    const EditableValue &value = valueOf(Rupees);
    Finding f = finding("crystal-count", value, left,
                        QStringLiteral("%1 palace(s) hold their crystal and %2 is %3, together %4, not the game's 6: %5")
                            .arg(placed)
                            .arg(named(value))
                            .arg(left)
                            .arg(placed + left)
                            .arg(outcome));
    mendTo(f, value, CrystalsInAll - placed);
    findings.append(f);
}

void findPalaceBytes(SaveStateFile &file, QList<Finding> &findings)
{
    for (std::size_t i = 0; i < Palaces.size(); ++i) {
        const Field &palace = Palaces.at(i);
        const int number = static_cast<int>(i) + 1;
        if (!file.holds(palace))
            continue;
        const int byte = file.readByte(palace);
        if (byte == 0 || byte == number)
            continue;
        const EditableValue &value = valueOf(palace);
        Finding f = finding("palace-byte", value, byte,
                            QStringLiteral("%1 is %2; placing the crystal stores the palace's number, %3. The game "
                                           "counts any byte but 0 as placed.")
                                .arg(named(value))
                                .arg(byte)
                                .arg(number));
        mendTo(f, value, number);
        findings.append(f);
    }
}

void findPalaceItems(SaveStateFile &file, QList<Finding> &findings)
{
    for (std::size_t i = 0; i < Palaces.size(); ++i) {
        const Field &palace = Palaces.at(i);
        if (!file.holds(palace) || file.readByte(palace) == 0 || file.readByte(PalaceItems.at(i)) != 0)
            continue;
        const EditableValue &value = valueOf(palace);
        const EditableValue &item = valueOf(PalaceItems.at(i));
        Finding f = finding("palace-item", value, file.readByte(palace),
                            QStringLiteral("palace %1 holds its crystal, but %2 is 0: the game turns a palace to stone "
                                           "only while its item is held too, so this one stays standing.")
                                .arg(i + 1)
                                .arg(named(item)));
        noMend(f, QStringLiteral("either the crystal or %1 may be the wrong one.").arg(keyOf(item)));
        findings.append(f);
    }
}

void findMeters(SaveStateFile &file, QList<Finding> &findings)
{
    const std::array<std::pair<Field, Field>, 2> meters{{{MagicPoints, CurrentMagicPower}, {LifePoints, CurrentLife}}};
    for (const auto &[points, containers] : meters) {
        if (!file.holds(points))
            continue;
        const int found = file.readByte(points);
        const int count = file.readByte(containers);
        const int full = fullMeter(count);
        if (found <= full)
            continue;
        const EditableValue &value = valueOf(points);
        Finding f = finding("meter-over-full", value, found,
                            QStringLiteral("%1 is %2, more than a full meter of %3 containers holds (%4): the game "
                                           "never fills a meter past full.")
                                .arg(named(value))
                                .arg(found)
                                .arg(count)
                                .arg(full));
        mendTo(f, value, full);
        findings.append(f);
    }
}

void findBasement(SaveStateFile &file, QList<Finding> &findings)
{
    if (!file.holds(Basement.byte) || (file.readByte(Basement.byte) & Basement.mask) == 0)
        return;
    const int containers = file.readByte(CurrentMagicPower);
    if (containers >= BasementContainers)
        return;
    const EditableValue &value = editableValueOf(Basement.byte, Basement.mask);
    Finding f = finding("basement-containers", value, 1,
                        QStringLiteral("%1 is set with %2 magic containers: the game opens New Kasuto's basement only "
                                       "when a magic container is picked up with 7 or more.")
                            .arg(named(value))
                            .arg(containers));
    noMend(f, QStringLiteral("either the basement or magic_containers may be the wrong one."));
    findings.append(f);
}

void findQuest(SaveStateFile &file, QList<Finding> &findings)
{
    if (!file.holds(Quest))
        return;
    const int quest = file.readByte(Quest);
    const EditableValue &value = valueOf(Quest);
    if (value.game->holds(quest))
        return;
    Finding f = finding("quest-value", value, quest,
                        QStringLiteral("%1 is %2; the game keeps %3. It compares this byte with 1 when a slot "
                                       "starts, so this one starts no second quest.")
                            .arg(named(value))
                            .arg(quest)
                            .arg(numbersInWords(value.game->minimum, value.game->maximum)));
    noMend(f, QStringLiteral("which quest the game was in cannot be told from the file."));
    findings.append(f);
}

void findNameTiles(SaveStateFile &file, QList<Finding> &findings)
{
    if (!file.holds(Name.back()))
        return;
    QStringList odd;
    int first = -1;
    for (std::size_t i = 0; i < Name.size(); ++i) {
        const std::uint8_t tile = file.readByte(Name.at(i));
        if (nameCharacter(tile))
            continue;
        if (first < 0)
            first = tile;
        odd << QStringLiteral("letter %1 is tile 0x%2")
                   .arg(i + 1)
                   .arg(QString::number(tile, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    }
    if (odd.isEmpty())
        return;
    const EditableValue &value = valueOf(Name1);
    Finding f = finding("name-tiles", value, first,
                        QStringLiteral("%1: %2, which the game's name grid lacks; the game draws the tile as it is, "
                                       "and Quindrel shows it as \"?\".")
                            .arg(named(value), odd.join(QStringLiteral(", "))));
    noMend(f, QStringLiteral("the name meant cannot be told; type one in the Quest editor."));
    findings.append(f);
}

void findLives(SaveStateFile &file, QList<Finding> &findings)
{
    findOutside(file, findings, "lives-range", valueOf(Lives),
                QStringLiteral("the game draws lives as one tile, so that above 9 they show as letters."));
}

constexpr std::array Rules{
    CheckRule{"level-range", "a level outside 1 to 8", findLevels},
    CheckRule{"container-range", "magic or heart containers outside 4 to 8", findContainers},
    CheckRule{"keys-range", "keys above 9", findKeys},
    CheckRule{"crystals-range", "crystals left above 6", findCrystals},
    CheckRule{"crystal-count", "palaces with their crystal placed and the crystals left are not 6 together",
              findCrystalCount},
    CheckRule{"palace-byte", "a palace's byte neither 0 nor its number", findPalaceBytes},
    CheckRule{"palace-item", "a crystal placed in a palace whose item is not held: it stays standing", findPalaceItems},
    CheckRule{"meter-over-full", "magic or life points above a full meter of the containers (save states only)",
              findMeters},
    CheckRule{"basement-containers", "New Kasuto's basement open with fewer than 7 magic containers", findBasement},
    CheckRule{"quest-value", "a quest above 2", findQuest},
    CheckRule{"name-tiles", "a tile of the name outside the game's name grid", findNameTiles},
    CheckRule{"lives-range", "lives above 9", findLives},
};

} // namespace

std::span<const CheckRule> checkRules()
{
    return Rules;
}

QList<Finding> findingsOf(SaveStateFile &file)
{
    QList<Finding> findings;
    for (const CheckRule &rule : Rules)
        rule.find(file, findings);
    return findings;
}

} // namespace Quindrel
