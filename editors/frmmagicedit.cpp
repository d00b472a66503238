#include "editors/frmmagicedit.h"

#include <QPushButton>

#include <array>

namespace {

using namespace Quindrel::Fields;
using Quindrel::editableValueOf;

// Screen order is file order.
constexpr std::array<CheckBoxRow, 8> Rows{{
    {"chkShield", editableValueOf(Shield)},
    {"chkJump", editableValueOf(Jump)},
    {"chkLife", editableValueOf(Life)},
    {"chkFairy", editableValueOf(Fairy)},
    {"chkFire", editableValueOf(Fire)},
    {"chkReflect", editableValueOf(Reflect)},
    {"chkSpell", editableValueOf(Spell)},
    {"chkThunder", editableValueOf(Thunder)},
}};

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

int frmMagicEdit::Rals(const EditorCheckBox *box, int learnt)
{
    return box->value() == EditorCheckBox::Checked ? learnt : 0;
}

QString frmMagicEdit::whyMarked(std::uint8_t byte, const Quindrel::EditableValue &value) const
{
    // The game writes 1; the ticked value is what this editor writes, and the game takes it alike.
    if (byte <= 1 || byte == value.checked)
        return {};
    return QStringLiteral("The game writes 1 for a learnt spell and takes any byte but 0 as learnt; this byte is %1. "
                          "Save writes %2 for a checked spell.")
        .arg(byte)
        .arg(value.checked);
}
