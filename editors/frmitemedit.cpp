/*
 * Supplies the table of eight item check boxes and the wording for unusual bytes, and leaves
 * loading, showing and saving to CheckBoxEditor.
 */
#include "editors/frmitemedit.h"

#include <array>

namespace {

using namespace Quindrel::Fields;
using Quindrel::editableValueOf;

// Top to bottom on screen; Cross stands above Plunger and Key above Hammer, unlike in the file.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkCandle", editableValueOf(Candle)},
    {"chkGlove", editableValueOf(Glove)},
    {"chkRaft", editableValueOf(Raft)},
    {"chkBoots", editableValueOf(Boots)},
    {"chkCross", editableValueOf(Cross)},
    {"chkPlunger", editableValueOf(Plunger)},
    {"chkKey", editableValueOf(Key)},
    {"chkHammer", editableValueOf(Hammer)},
}};

} // namespace

frmItemEdit::frmItemEdit(Quindrel::SaveStateDocument &document)
    : CheckBoxEditor(document, "frmItemEdit", QStringLiteral("Items"), QSize(77, 233), Rows,
                     {"Saved Items!", "Saved Item Information"})
{
    // The first row takes the keyboard focus; this relies on Rows not being empty.
    boxes().front()->setFocus();
}

QString frmItemEdit::whyMarked(std::uint8_t byte, const Quindrel::EditableValue &value) const
{
    // An empty text means nothing to explain. If value.checked is 1, bytes 0 and 1 return here,
    // while 3 gets the sentence naming both 1 and 3.
    if (byte == 0 || byte == value.checked)
        return {};
    return QStringLiteral("The game writes %1 for an item it gives and takes any byte but 0 as held; this byte is %2, "
                          "kept as it is while the box stays grayed.")
        .arg(value.checked)
        .arg(byte);
}
