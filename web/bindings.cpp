// The page's way into the core: the command line's calls (savestate/commands), each taking and
// giving JSON text and a file's path in the module's memory file system. A refusal comes back as
// {"error": message}, in the words the desktop uses.

#include "savestate/commands/commands.h"
#include "savestate/document/batteryslots.h"
#include "savestate/document/savestatefile.h"
#include "savestate/formats/formats.h"
#include "savestate/game/saveerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <emscripten/bind.h>

#include <string>

namespace {

using namespace Quindrel;

QString fromText(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string toText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string refusal(const QString &message)
{
    return toText({{"error", message}});
}

std::string answer(const Commands::Outcome &outcome)
{
    return outcome.done() ? std::string("{}") : refusal(outcome.error);
}

std::string fieldTable()
{
    return Commands::fieldTableJson().toStdString();
}

std::string show(const std::string &path, int slot)
{
    const Commands::ShowResult result = Commands::showJson(fromText(path), slot);
    return result.done() ? result.json.toStdString() : refusal(result.error);
}

// changes: {"key": "text as --set takes it", ...}, written in that order.
std::string set(const std::string &path, int slot, const std::string &changes)
{
    const QJsonObject wanted = QJsonDocument::fromJson(QByteArray::fromStdString(changes)).object();
    QList<QPair<QString, QString>> keyValues;
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        keyValues.append({it.key(), it.value().toString()});
    return answer(Commands::set(fromText(path), slot, keyValues));
}

std::string check(const std::string &path, int slot)
{
    const Commands::CheckResult result = Commands::check(fromText(path), slot);
    if (!result.done())
        return refusal(result.error);
    QJsonArray findings;
    for (const Finding &finding : result.findings)
        findings.append(QJsonObject{{"rule", finding.rule}, {"key", finding.key}, {"value", finding.value},
                                    {"message", finding.message}, {"mend", finding.mend},
                                    {"mendable", finding.hasMend()}});
    return toText({{"findings", findings}});
}

std::string mend(const std::string &path, int slot, const std::string &rule, const std::string &key)
{
    return answer(Commands::mend(fromText(path), slot, fromText(rule), fromText(key)));
}

// What the file is: its format and, for a battery save, its three slots with their players' names.
std::string describe(const std::string &path)
{
    try {
        SaveStateFile file(fromText(path), 0, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
        QJsonObject described{{"format", file.format().name()}};
        if (file.format().hasSlots()) {
            QJsonArray found;
            for (const BatterySlot &slot : readBatterySlots(file))
                found.append(QJsonObject{{"slot", slot.number}, {"name", slot.playerName}, {"usable", slot.usable()}});
            described.insert("slots", found);
        }
        return toText(described);
    } catch (const SaveStateError &error) {
        return refusal(error.message());
    }
}

// The note on a file whose values mostly lie outside the game's, as the main window shows it; empty
// for any other.
std::string note(const std::string &path, int slot)
{
    try {
        SaveStateFile file(fromText(path), slot, SaveStateFile::Access::Read);
        const QString fileName = fromText(path).section(QLatin1Char('/'), -1);
        return toText({{"note", looksLikeAnotherGame(file) ? anotherGameNote(fileName) : QString()}});
    } catch (const SaveStateError &error) {
        return refusal(error.message());
    }
}

} // namespace

EMSCRIPTEN_BINDINGS(quindrel)
{
    emscripten::function("fieldTable", &fieldTable);
    emscripten::function("describe", &describe);
    emscripten::function("show", &show);
    emscripten::function("set", &set);
    emscripten::function("check", &check);
    emscripten::function("mend", &mend);
    emscripten::function("note", &note);
}
