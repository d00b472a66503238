#include "editors/frmmagicedit.h"

#include <QPushButton>

#include <array>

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

frmMagicEdit::frmMagicEdit(Quindrel::SaveStateDocument &document)
    : CheckBoxEditor(document, "frmMagicEdit", QStringLiteral("Magic"), QSize(76, 232), Rows,
                     {"Saved Magic!", "Saved Magic Information"})
{
    // The tab order runs bottom to top, so that Save has the focus when the window opens.
    std::vector<QWidget *> tabOrder{saveButton()};
    tabOrder.insert(tabOrder.end(), boxes().rbegin(), boxes().rend());
    setTabOrder(tabOrder);
    saveButton()->setFocus();
}

int frmMagicEdit::Vals(std::uint8_t spell)
{
    return spell > 0 ? EditorCheckBox::Checked : EditorCheckBox::Unchecked;
}

int frmMagicEdit::Rals(const EditorCheckBox *box)
{
    return box->value() == EditorCheckBox::Checked ? LearntSpell : 0;
}

QString frmMagicEdit::whyMarked(std::uint8_t byte) const
{
    // The game writes 1; 8 is what this editor writes, and the game takes it alike.
    if (byte <= 1 || byte == LearntSpell)
        return {};
    return QStringLiteral("The game writes 1 for a learnt spell and takes any byte but 0 as learnt; this byte is %1. "
                          "Save writes 8 for a checked spell.")
        .arg(byte);
}
