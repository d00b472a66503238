#pragma once

// The whole save checked against what Zelda 2 itself does: each rule finds values, or values
// together, that the game never makes in play, and says what the game will make of them. A save
// that the game made in normal play has no finding. Where the right value is sure (a level or a
// count clamped into its range, the crystals left made 6 less those placed, a palace's byte made
// its number, a meter filled to full), a finding carries the changes that mend it.

#include "savestate/document/savestatedocument.h"

#include <QList>
#include <QString>

#include <span>
#include <string_view>

namespace Quindrel {

class SaveStateFile;

struct Finding
{
    QString rule;    // "level-range"
    QString key;     // the table's key of the value found: "attack_level"
    int value = 0;   // its value in the file (a flag's 1 when set; the name's first odd tile)
    QString message; // what the game will make of it
    QString mend;    // what Mend does, or why it has none
    QList<FieldChange> changes; // the mend; empty where it is not sure

    [[nodiscard]] bool hasMend() const { return !changes.isEmpty(); }
};

struct CheckRule
{
    std::string_view name;    // "level-range"
    std::string_view summary; // for --help and the page: "a level outside 1 to 8"
    void (*find)(SaveStateFile &file, QList<Finding> &findings);
};

/// Every rule, in the order of its findings.
[[nodiscard]] std::span<const CheckRule> checkRules();

/// The findings of every rule in the open file.
[[nodiscard]] QList<Finding> findingsOf(SaveStateFile &file);

/// A full meter in the game's 8-bit arithmetic: containers x 32 - 1, so 4 containers hold 127
/// points, 8 hold 255 and 9 wrap to 31.
[[nodiscard]] constexpr int fullMeter(int containers)
{
    return (containers * 32 - 1) & 0xFF;
}

} // namespace Quindrel
