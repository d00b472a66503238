#pragma once

// What the command line (cli/) and the web page both call: every edited value of a save state as
// JSON, a Save of values given as text, and the whole save checked against what the game itself
// does, with a mend for the findings whose mend is sure. Each call opens the file for itself and
// closes it before it returns; none throws: a refusal comes back as its message, in the words the
// windows use. On QtCore only.

#include "savestate/commands/checks.h"
#include "savestate/game/fieldmap.h"

#include <QList>
#include <QPair>
#include <QString>

namespace Quindrel::Commands {

/// What a call made of the file: error is empty when it did what was asked.
struct Outcome
{
    QString error;
    [[nodiscard]] bool done() const { return error.isEmpty(); }
};

struct ShowResult : Outcome
{
    QString json; // {"file", "format", "slot" (battery saves only), "fields": {key: value, ...}}
};

struct CheckResult : Outcome
{
    QList<Finding> findings;
};

/// Every value of the table that the file keeps, as one JSON object with the table's keys in the
/// table's order: a byte as its number, a flag as true or false, the name as text. slot: the
/// battery save's slot (1 to 3), else 0.
[[nodiscard]] ShowResult showJson(const QString &path, int slot);

/// Writes the values, each "key" with its text as --set takes it, in one Save: all of them, or on
/// any refusal none, with the backup and the refusal of a file that another program changed
/// that the windows' Saves have.
[[nodiscard]] Outcome set(const QString &path, int slot, const QList<QPair<QString, QString>> &keyValues);

/// The findings of every rule (checks.h) in the file, in the rules' order.
[[nodiscard]] CheckResult check(const QString &path, int slot);

/// Mends the findings of rule (of key alone, unless key is empty) whose mend is sure, in one Save;
/// refuses when none of them has a mend.
[[nodiscard]] Outcome mend(const QString &path, int slot, const QString &rule, const QString &key = {});

/// The table of edited values as a JSON array, in its order: for each, its key, editor, control,
/// caption, the field's range, the game's range where it has one, and its meaning.
[[nodiscard]] QString fieldTableJson();

/// The table of formats as a JSON array: each format's name and file name patterns.
[[nodiscard]] QString formatTableJson();

/// Why the open file lacks field: a battery save keeps no Experience, lives or points; a NESticle
/// state may be cut short. The editors' disabled boxes say it too.
[[nodiscard]] QString whyNotHeld(const SaveStateFile &file, const Field &field);

} // namespace Quindrel::Commands
