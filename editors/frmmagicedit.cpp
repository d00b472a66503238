#include "editors/frmmagicedit.h"

#include "savestate/quindrel.h"

#include <QPushButton>

namespace {

using namespace Quindrel::Fields;

// Screen order is file order.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkShield", "Shield", Shield},
    {"chkJump", "Jump", Jump},
    {"chkLife", "Life", Life},
    {"chkFairy", "Fairy", Fairy},
    {"chkFire", "Fire", Fire},
    {"chkReflect", "Reflect", Reflect},
    {"chkSpell", "Spell", Spell},
    {"chkThunder", "Thunder", Thunder},
}};

constexpr int LearntSpell = 8;

} // namespace

frmMagicEdit::frmMagicEdit()
    : EditorWindow("frmMagicEdit", QStringLiteral("Magic"), QSize(76, 232))
{
    m_boxes = addCheckBoxColumn(Rows);
    QPushButton *cmdSave = addSaveButton(QRect(8, 200, 57, 25));
    connect(cmdSave, &QPushButton::clicked, this, &frmMagicEdit::cmdSave_Click);

    // The tab order runs bottom to top, so that Save has the focus when the window opens.
    std::vector<QWidget *> tabOrder{cmdSave};
    tabOrder.insert(tabOrder.end(), m_boxes.rbegin(), m_boxes.rend());
    setTabOrder(tabOrder);
    cmdSave->setFocus();
}

int frmMagicEdit::Vals(std::uint8_t spell)
{
    return spell > 0 ? EditorCheckBox::Checked : EditorCheckBox::Unchecked;
}

int frmMagicEdit::Rals(const EditorCheckBox *box)
{
    return box->value() == EditorCheckBox::Checked ? LearntSpell : 0;
}

void frmMagicEdit::Form_Load()
{
    for (std::size_t i = 0; i < Rows.size(); ++i)
        m_boxes[i]->setValue(Vals(Quindrel::ReadByte(Rows[i].field.offset)));
}

void frmMagicEdit::cmdSave_Click()
{
    try {
        for (std::size_t i = 0; i < Rows.size(); ++i)
            Quindrel::WriteByte(Rows[i].field.offset, Rals(m_boxes[i]));
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
        return;
    }
    showSaved(QStringLiteral("Saved Magic!"), QStringLiteral("Saved Magic Information"));
}
