#include "editors/frmitemedit.h"

#include "savestate/quindrel.h"

#include <QPushButton>

namespace {

using namespace Quindrel::Fields;

// Top to bottom on screen; Cross stands above Plunger and Key above Hammer, unlike in the file.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkCandle", "Candle", Candle},
    {"chkGlove", "Glove", Glove},
    {"chkRaft", "Raft", Raft},
    {"chkBoots", "Boots", Boots},
    {"chkCross", "Cross", Cross},
    {"chkPlunger", "Plunger", Plunger},
    {"chkKey", "Key", Key},
    {"chkHammer", "Hammer", Hammer},
}};

} // namespace

frmItemEdit::frmItemEdit()
    : EditorWindow("frmItemEdit", QStringLiteral("Items"), QSize(77, 233))
{
    m_boxes = addCheckBoxColumn(Rows);
    QPushButton *cmdSave = addSaveButton(QRect(8, 200, 57, 25));
    connect(cmdSave, &QPushButton::clicked, this, &frmItemEdit::cmdSave_Click);
    m_boxes.front()->setFocus();
}

void frmItemEdit::Form_Load()
{
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        m_loaded[i] = Quindrel::ReadByte(Rows[i].field.offset);
        m_boxes[i]->setValue(std::min<int>(m_loaded[i], EditorCheckBox::Grayed));
    }
}

void frmItemEdit::cmdSave_Click()
{
    try {
        for (std::size_t i = 0; i < Rows.size(); ++i) {
            const int value = m_boxes[i]->value();
            Quindrel::WriteByte(Rows[i].field.offset, value == EditorCheckBox::Grayed ? m_loaded[i] : value);
        }
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
        return;
    }
    showSaved(QStringLiteral("Saved Items!"), QStringLiteral("Saved Item Information"));
}
