#include "editors/frmmiscedit.h"


#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace Quindrel::Fields;

const std::array<TextBoxRow, 2> Rows{{
    {"Label1", "Keys:", {8, 8, 41, 17}, "txtKeys", {56, 8, 33, 17}, Keys, "Small keys: 0 to 9 in the game.", {0, 9}},
    // The game has no rupees: this byte counts the crystals still to be placed.
    {"Label2", "Rupees:", {0, 32, 49, 17}, "txtRupees", {56, 32, 33, 17}, Rupees,
     "Editing this value higher than it already is can cause the game to crash.\n"
     "Crystals still to be placed in palaces: 0 to 6.",
     {0, 6}},
}};

} // namespace

frmMiscEdit::frmMiscEdit(Quindrel::SaveStateDocument &document)
    : EditorWindow(document, "frmMiscEdit", QStringLiteral("Misc"), QSize(97, 96))
{
    m_fields = addTextBoxRows(Rows);
    QPushButton *cmdSave = addSaveButton(QRect(8, 56, 81, 33));
    connect(cmdSave, &QPushButton::clicked, this, &frmMiscEdit::cmdSave_Click);
    m_fields.front().box->setFocus();
}

void frmMiscEdit::Form_Load()
{
    readTextFields(m_fields);
}

void frmMiscEdit::cmdSave_Click()
{
    // The only editor whose Save confirms nothing.
    (void)writeTextFields(m_fields);
}
