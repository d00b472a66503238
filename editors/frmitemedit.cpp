#include "editors/frmitemedit.h"

#include "savestate/saveerror.h"
#include "savestate/savestatefile.h"

#include <QPushButton>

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
    Quindrel::SaveStateFile file(Quindrel::SaveStateFile::Access::Read);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        m_loaded[i] = file.readByte(Rows[i].field);
        m_boxes[i]->setValue(std::min<int>(m_loaded[i], EditorCheckBox::Grayed));
        if (m_loaded[i] > 1)
            markLoadedByte(m_boxes[i], QStringLiteral("The game writes 1 for an item it gives and takes any byte but 0 "
                                                      "as held; this byte is %1, kept as it is while the box stays "
                                                      "grayed.")
                                           .arg(m_loaded[i]));
    }
}

void frmItemEdit::cmdSave_Click()
{
    try {
        Quindrel::SaveStateFile file(Quindrel::SaveStateFile::Access::Write);
        for (std::size_t i = 0; i < Rows.size(); ++i) {
            const int value = m_boxes[i]->value();
            file.stage(Rows[i].field, value == EditorCheckBox::Grayed ? m_loaded[i] : value);
        }
        file.commit();
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
        return;
    }
    showSaved(QStringLiteral("Saved Items!"), QStringLiteral("Saved Item Information"));
}
