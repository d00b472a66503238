#include "editors/frmitemedit.h"

#include <QPushButton>

#include <algorithm>
#include <array>

namespace {

using namespace Quindrel::Fields;

// Top to bottom on screen; Cross stands above Plunger and Key above Hammer, unlike in the file.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkCandle", "Candle", Candle, "The Candle."},
    {"chkGlove", "Glove", Glove, "The Glove."},
    {"chkRaft", "Raft", Raft, "The Raft."},
    {"chkBoots", "Boots", Boots, "The Boots."},
    {"chkCross", "Cross", Cross, "The Cross."},
    {"chkPlunger", "Plunger", Plunger, "The Flute."},
    {"chkKey", "Key", Key, "The Magic Key."},
    {"chkHammer", "Hammer", Hammer, "The Hammer."},
}};

} // namespace

frmItemEdit::frmItemEdit(Quindrel::SaveStateDocument &document)
    : CheckBoxEditor(document, "frmItemEdit", QStringLiteral("Items"), QSize(77, 233), Rows,
                     {"Saved Items!", "Saved Item Information"})
{
    boxes().front()->setFocus();
}

int frmItemEdit::boxValue(std::uint8_t byte) const
{
    return std::min<int>(byte, EditorCheckBox::Grayed);
}

std::uint8_t frmItemEdit::byteFor(const EditorCheckBox *box, std::uint8_t loaded) const
{
    // A byte above 2 has no check box value: its box shows grayed, and while it stays so Save
    // writes the byte back as it was read.
    const int value = box->value();
    return value == EditorCheckBox::Grayed ? loaded : static_cast<std::uint8_t>(value);
}

QString frmItemEdit::whyMarked(std::uint8_t byte) const
{
    if (byte <= 1)
        return {};
    return QStringLiteral("The game writes 1 for an item it gives and takes any byte but 0 as held; this byte is %1, "
                          "kept as it is while the box stays grayed.")
        .arg(byte);
}
