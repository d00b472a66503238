// The page's way into the core: every call takes and gives JSON text (or a file's path in the
// module's memory file system), and a refusal comes back as {"error": message}, the core's own
// message, so that the page never has to catch a C++ exception.

#include "savestate/document/batteryslots.h"
#include "savestate/document/savestatefile.h"
#include "savestate/game/fieldtable.h"
#include "savestate/game/playername.h"
#include "savestate/game/saveerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <emscripten/bind.h>

#include <functional>
#include <string>

namespace {

using namespace Quindrel;

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

std::string toText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Runs call, giving its answer, or the core's message when it refuses.
std::string answer(const std::function<QJsonObject()> &call)
{
    try {
        return toText(call());
    } catch (const SaveStateError &error) {
        return toText({{QStringLiteral("error"), error.message()}});
    }
}

QString kindOf(Control control)
{
    switch (control) {
    case Control::Number: return QStringLiteral("number");
    case Control::CheckBox: return QStringLiteral("checkbox");
    case Control::Flag: return QStringLiteral("flag");
    case Control::Choice: return QStringLiteral("choice");
    case Control::Name: return QStringLiteral("name");
    }
    return {};
}

QString editorOf(Editor editor)
{
    static const char *const names[] = {"items", "magic", "statistics", "misc", "quest", "stabs"};
    return QString::fromLatin1(names[static_cast<int>(editor)]);
}

std::string fieldTable()
{
    QJsonArray values;
    for (const EditableValue &value : EditableValues) {
        QJsonObject entry{{"key", text(value.key)}, {"caption", text(value.caption)},
                          {"editor", editorOf(value.editor)}, {"kind", kindOf(value.control)},
                          {"meaning", text(value.meaning)}, {"maximum", value.field.maximum()}};
        if (value.game)
            entry.insert("range", QJsonArray{value.game->minimum, value.game->maximum});
        values.append(entry);
    }
    return toText({{"fields", values}});
}

std::string show(const std::string &path, int slot)
{
    return answer([&] {
        SaveStateFile file(QString::fromStdString(path), slot, SaveStateFile::Access::Read);
        QJsonObject fields;
        for (const EditableValue &value : EditableValues) {
            if (!file.holds(value.field))
                continue;
            if (value.control == Control::Name) {
                QByteArray tiles;
                for (const Field &letter : Fields::Name)
                    tiles.append(static_cast<char>(file.readByte(letter)));
                fields.insert(text(value.key), playerNameFromTiles(tiles));
            } else if (value.control == Control::Flag) {
                fields.insert(text(value.key), (file.readByte(value.field) & value.mask) != 0 ? 1 : 0);
            } else {
                fields.insert(text(value.key), file.readNumber(value.field));
            }
        }
        return QJsonObject{{"file", QString::fromStdString(path)}, {"format", file.format().name()},
                           {"slot", slot}, {"fields", fields}};
    });
}

std::string set(const std::string &path, int slot, const std::string &changes)
{
    return answer([&] {
        const QJsonObject wanted = QJsonDocument::fromJson(QByteArray::fromStdString(changes)).object();
        SaveStateFile file(QString::fromStdString(path), slot, SaveStateFile::Access::Write);
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            const EditableValue *value = editableValue(it.key().toStdString());
            if (!value)
                throw SaveStateError(QStringLiteral("No value is called %1.").arg(it.key()));
            if (value->control == Control::Name) {
                const QByteArray tiles = playerNameTiles(it.value().toString());
                for (int i = 0; i < PlayerNameLength; ++i)
                    file.stage(Fields::Name.at(i), static_cast<std::uint8_t>(tiles.at(i)));
            } else if (value->control == Control::Flag) {
                file.stageBits(value->field, value->mask, it.value().toInt() != 0 ? value->mask : 0);
            } else if (value->control == Control::CheckBox) {
                file.stage(value->field, it.value().toInt() != 0 ? value->checked : 0);
            } else {
                file.stage(value->field, it.value().toInt());
            }
        }
        file.commit();
        return QJsonObject{};
    });
}

std::string batterySlots(const std::string &path)
{
    return answer([&] {
        QJsonArray found;
        for (const BatterySlot &slot : readBatterySlots(QString::fromStdString(path)))
            found.append(QJsonObject{{"slot", slot.number}, {"name", slot.playerName}, {"usable", slot.usable()}});
        return QJsonObject{{"slots", found}};
    });
}

} // namespace

EMSCRIPTEN_BINDINGS(quindrel)
{
    emscripten::function("fieldTable", &fieldTable);
    emscripten::function("show", &show);
    emscripten::function("set", &set);
    emscripten::function("batterySlots", &batterySlots);
}
