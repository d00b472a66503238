#include "savestate/commands/commands.h"

#include "savestate/document/savestatefile.h"
#include "savestate/formats/formats.h"
#include "savestate/game/fieldtable.h"
#include "savestate/game/playername.h"
#include "savestate/game/typedtext.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace Quindrel::Commands {

namespace {

using namespace Fields;

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// A JSON string: its quotes, and the escapes that JSON requires.
QString jsonString(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The name's eight letters as one field, for whether the file keeps them all, as the Quest editor asks.
constexpr Field WholeName{"the player's name", Name1.address, PlayerNameLength};

// The bytes that the file must keep for the value.
const Field &heldBy(const EditableValue &value)
{
    return value.control == Control::Name ? WholeName : value.field;
}

QByteArray nameTilesOf(SaveStateFile &file)
{
    QByteArray tiles;
    for (const Field &letter : Name)
        tiles += static_cast<char>(file.readByte(letter));
    return tiles;
}

QString valueJson(SaveStateFile &file, const EditableValue &value)
{
    switch (value.control) {
    case Control::Flag:
        return jsonBool((file.readByte(value.field) & value.mask) != 0);
    case Control::Name:
        return jsonString(playerNameFromTiles(nameTilesOf(file)));
    case Control::Number:
    case Control::CheckBox:
    case Control::Choice:
        break;
    }
    return QString::number(file.readNumber(value.field));
}

// A battery save is opened in one of its slots that holds a game, a save state without a slot.
void checkSlot(const SaveStateFile &file, int slot)
{
    if (slot != 0 && !file.format().hasSlots())
        file.fail(QStringLiteral("It is a save state of %1, which has no slots: leave out the slot.")
                      .arg(file.format().name()));
}

// The number that text gives a field: decimal digits only, within the field.
int wholeNumber(const QString &text, int maximum)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch()) {
        (void)wholeNumberFromText(text, maximum); // its own message for what is no number at all
        throw SaveStateError(
            QStringLiteral("\"%1\" is not a whole number; enter a number from 0 to %2.").arg(text).arg(maximum));
    }
    const qint64 number = wholeNumberFromText(text, maximum);
    if (number > maximum)
        throw SaveStateError(QStringLiteral("%1 is more than %2; enter a number from 0 to %2.").arg(text).arg(maximum));
    return static_cast<int>(number);
}

bool flagValue(const QString &text)
{
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    throw SaveStateError(QStringLiteral("\"%1\" is neither true nor false; enter true, false, 1 or 0.").arg(text));
}

// The name's tiles by the Quest editor's rules.
QByteArray nameTiles(const QString &name, bool batterySave)
{
    if (name.size() > PlayerNameLength)
        throw SaveStateError(
            QStringLiteral("\"%1\" is longer than the game's %2 letters.").arg(name).arg(PlayerNameLength));
    QByteArray tiles = playerNameTiles(name);
    if (batterySave && tiles == QByteArray(PlayerNameLength, static_cast<char>(BlankTile)))
        throw SaveStateError(QStringLiteral("a name of blanks only makes a slot of the battery save empty in the "
                                            "game's eyes, and the game would offer it for a new game. Type at least "
                                            "one letter, digit, \"-\" or \".\"."));
    return tiles;
}

void takeValue(SaveStateFile &file, const EditableValue &value, const QString &text, QList<FieldChange> &changes)
{
    switch (value.control) {
    case Control::Flag:
        changes.append({value.field, flagValue(text) ? value.mask : 0, value.mask});
        return;
    case Control::Name: {
        const QByteArray tiles = nameTiles(text, file.format().hasSlots());
        for (qsizetype i = 0; i < tiles.size(); ++i)
            changes.append({Name.at(static_cast<std::size_t>(i)), static_cast<std::uint8_t>(tiles.at(i))});
        return;
    }
    case Control::Number:
    case Control::CheckBox:
    case Control::Choice:
        break;
    }
    changes.append({value.field, wholeNumber(text, value.field.maximum())});
}

QList<FieldChange> changesFor(SaveStateFile &file, const QList<QPair<QString, QString>> &keyValues)
{
    QList<FieldChange> changes;
    QSet<QString> given;
    for (const auto &[key, valueText] : keyValues) {
        const QByteArray latin = key.toLatin1();
        const EditableValue *value = editableValue(std::string_view(latin.constData(), latin.size()));
        if (!value || key.contains(QChar(0)))
            throw SaveStateError(QStringLiteral("\"%1\" names no value that Quindrel edits.").arg(key));
        if (given.contains(key))
            throw SaveStateError(QStringLiteral("%1 is given twice.").arg(key));
        given.insert(key);
        try {
            if (!file.holds(heldBy(*value)))
                throw SaveStateError(whyNotHeld(file, heldBy(*value)));
            takeValue(file, *value, valueText, changes);
        } catch (const SaveStateError &error) {
            throw SaveStateError(key + QStringLiteral(": ") + error.message());
        }
    }
    return changes;
}

// Reads the file at path (in slot) through read, its slot checked.
void readFile(const QString &path, int slot, const std::function<void(SaveStateFile &)> &read)
{
    SaveStateFile file(path, slot, SaveStateFile::Access::Read, SaveStateFile::Locate::No);
    checkSlot(file, slot);
    file.locate(slot);
    read(file);
}

QString fieldsJson(SaveStateFile &file, const QString &path)
{
    QString json = QStringLiteral("{\n  \"file\": %1,\n  \"format\": %2,\n")
                       .arg(jsonString(QDir::toNativeSeparators(path)), jsonString(file.format().name()));
    if (file.format().hasSlots())
        json += QStringLiteral("  \"slot\": %1,\n").arg(file.slot());
    json += QStringLiteral("  \"fields\": {");
    QString separator = QStringLiteral("\n");
    for (const EditableValue &value : EditableValues) {
        if (!file.holds(heldBy(value)))
            continue;
        json += separator + QStringLiteral("    ") + jsonString(text(value.key)) + QStringLiteral(": ")
            + valueJson(file, value);
        separator = QStringLiteral(",\n");
    }
    return json + QStringLiteral("\n  }\n}\n");
}

template<typename Call>
Outcome attempt(Call &&call)
{
    try {
        call();
    } catch (const SaveStateError &error) {
        return {error.message()};
    }
    return {};
}

// A reading of the file for one call, its slot checked.
SaveStateDocument::Reading openDocument(SaveStateDocument &document, const QString &path, int slot,
                                        const std::function<void(SaveStateFile &)> &read)
{
    return document.open(path, slot, [slot, &read](SaveStateFile &file) {
        checkSlot(file, slot);
        read(file);
    });
}

QString controlName(Control control)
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

QString editorName(Editor editor)
{
    switch (editor) {
    case Editor::Items: return QStringLiteral("Items");
    case Editor::Magic: return QStringLiteral("Magic");
    case Editor::Statistics: return QStringLiteral("Statistics");
    case Editor::Misc: return QStringLiteral("Misc");
    case Editor::Quest: return QStringLiteral("Quest");
    case Editor::Stabs: return QStringLiteral("Stabs");
    }
    return {};
}

} // namespace

ShowResult showJson(const QString &path, int slot)
{
    ShowResult result;
    static_cast<Outcome &>(result) = attempt(
        [&] { readFile(path, slot, [&](SaveStateFile &file) { result.json = fieldsJson(file, path); }); });
    return result;
}

Outcome set(const QString &path, int slot, const QList<QPair<QString, QString>> &keyValues)
{
    return attempt([&] {
        SaveStateDocument document;
        QList<FieldChange> changes;
        const SaveStateDocument::Reading reading = openDocument(
            document, path, slot, [&](SaveStateFile &file) { changes = changesFor(file, keyValues); });
        (void)document.write(changes, &reading);
    });
}

CheckResult check(const QString &path, int slot)
{
    CheckResult result;
    static_cast<Outcome &>(result) = attempt(
        [&] { readFile(path, slot, [&](SaveStateFile &file) { result.findings = findingsOf(file); }); });
    return result;
}

Outcome mend(const QString &path, int slot, const QString &rule, const QString &key)
{
    return attempt([&] {
        SaveStateDocument document;
        QList<FieldChange> changes;
        bool found = false;
        QString why;
        const SaveStateDocument::Reading reading = openDocument(document, path, slot, [&](SaveStateFile &file) {
            for (const Finding &finding : findingsOf(file)) {
                if (finding.rule != rule || (!key.isEmpty() && finding.key != key))
                    continue;
                found = true;
                changes += finding.changes;
                if (!finding.hasMend())
                    why = finding.mend;
            }
        });
        if (!found)
            throw SaveStateError(QStringLiteral("The file has no finding of %1%2.")
                                     .arg(rule, key.isEmpty() ? QString() : QStringLiteral(" for ") + key));
        if (changes.isEmpty())
            throw SaveStateError(why);
        (void)document.write(changes, &reading);
    });
}

QString fieldTableJson()
{
    QString json = QStringLiteral("[");
    QString separator = QStringLiteral("\n");
    for (const EditableValue &value : EditableValues) {
        QString range;
        if (value.control == Control::Flag)
            range = QStringLiteral("\"minimum\": 0, \"maximum\": 1, ");
        else if (value.control != Control::Name)
            range = QStringLiteral("\"minimum\": 0, \"maximum\": %1, ").arg(value.field.maximum());
        const QString game = value.game ? QStringLiteral("{\"minimum\": %1, \"maximum\": %2}")
                                              .arg(value.game->minimum)
                                              .arg(value.game->maximum)
                                        : QStringLiteral("null");
        json += separator
            + QStringLiteral("  {\"key\": %1, \"caption\": %2, \"editor\": %3, \"control\": %4, \"address\": %5, "
                             "\"mask\": %6, %7\"game\": %8, \"checked\": %9, \"meaning\": %10}")
                  .arg(jsonString(text(value.key)), jsonString(text(value.caption)),
                       jsonString(editorName(value.editor)), jsonString(controlName(value.control)))
                  .arg(value.field.address)
                  .arg(value.mask)
                  .arg(range, game)
                  .arg(value.checked)
                  .arg(jsonString(text(value.meaning)));
        separator = QStringLiteral(",\n");
    }
    return json + QStringLiteral("\n]\n");
}

QString whyNotHeld(const SaveStateFile &file, const Field &field)
{
    if (!file.format().hasSlots())
        return QStringLiteral("This save state is cut short: it ends before the byte of %1.").arg(text(field.name));
    QString why = QStringLiteral("%1 keeps no %2: the game starts it afresh when a slot is continued.")
                      .arg(file.format().name(), text(field.name));
    why[0] = why.at(0).toUpper();
    return why;
}

QString formatTableJson()
{
    QString json = QStringLiteral("[");
    QString separator = QStringLiteral("\n");
    for (const SaveFormat *format : formats()) {
        QStringList patterns;
        for (const QString &pattern : format->fileNamePatterns())
            patterns << jsonString(pattern);
        json += separator
            + QStringLiteral("  {\"name\": %1, \"patterns\": [%2]}")
                  .arg(jsonString(format->name()), patterns.join(QStringLiteral(", ")));
        separator = QStringLiteral(",\n");
    }
    return json + QStringLiteral("\n]\n");
}

} // namespace Quindrel::Commands
