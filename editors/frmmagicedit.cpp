#include "editors/frmmagicedit.h"

#include "savestate/saveerror.h"
#include "savestate/savestatefile.h"

#include <QPushButton>

namespace {

using namespace Quindrel::Fields;

// Screen order is file order.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkShield", "Shield", Shield, "The spell Shield."},
    {"chkJump", "Jump", Jump, "The spell Jump."},
    {"chkLife", "Life", Life, "The spell Life."},
    {"chkFairy", "Fairy", Fairy, "The spell Fairy."},
    {"chkFire", "Fire", Fire, "The spell Fire."},
    {"chkReflect", "Reflect", Reflect, "The spell Reflect."},
    {"chkSpell", "Spell", Spell, "The spell Spell."},
    {"chkThunder", "Thunder", Thunder, "The spell Thunder."},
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
    Quindrel::SaveStateFile file(Quindrel::SaveStateFile::Access::Read);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const std::uint8_t spell = file.readByte(Rows[i].field);
        m_boxes[i]->setValue(Vals(spell));
        // The game writes 1; 8 is what this editor writes, and the game takes it alike.
        if (spell > 1 && spell != LearntSpell)
            markLoadedByte(m_boxes[i], QStringLiteral("The game writes 1 for a learnt spell and takes any byte but 0 "
                                                      "as learnt; this byte is %1. Save writes 8 for a checked spell.")
                                           .arg(spell));
    }
}

void frmMagicEdit::cmdSave_Click()
{
    try {
        Quindrel::SaveStateFile file(Quindrel::SaveStateFile::Access::Write);
        for (std::size_t i = 0; i < Rows.size(); ++i)
            file.stage(Rows[i].field, Rals(m_boxes[i]));
        file.commit();
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
        return;
    }
    showSaved(QStringLiteral("Saved Magic!"), QStringLiteral("Saved Magic Information"));
}
