#include "editors/frmstatedit.h"


#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace Quindrel::Fields;

// In the order in which the fields are read and written; on screen Current Magi Pwr stands above
// Max Life.
const std::array<TextBoxRow, 6> Rows{{
    {"Label1", "Weapon Power:", {8, 8, 89, 17}, "txtWeapon", {104, 8, 33, 17}, WeaponPower,
     "Attack level: 1 to 8 in the game.", {1, 8}},
    {"Label2", "Max Magic Power:", {8, 32, 89, 17}, "txtMagic", {104, 32, 33, 17}, MaxMagicPower,
     "Magic level: 1 to 8 in the game.", {1, 8}},
    {"Label3", "Max Life:", {8, 80, 89, 17}, "txtLife", {104, 80, 33, 17}, MaxLife,
     "Life level: 1 to 8 in the game.", {1, 8}},
    {"Label4", "Current Magi Pwr:", {8, 56, 89, 17}, "txtCurMagic", {104, 56, 33, 17}, CurrentMagicPower,
     "Magic containers: 4 to 8 in the game; a full magic meter holds containers x 32 - 1.", {4, 8}},
    {"Label5", "Current Life:", {8, 104, 89, 17}, "txtCurLife", {104, 104, 33, 17}, CurrentLife,
     "Heart containers: 4 to 8 in the game; a full life meter holds containers x 32 - 1.", {4, 8}},
    // Experience's box reaches 7 pixels further left than the others, to show all five digits.
    {"Label6", "Experience:", {8, 136, 89, 17}, "txtExp", {97, 136, 40, 17}, Experience,
     "Experience points: 0 to 65535; a level-up subtracts its cost from them.", {0, 65535}},
}};

// A dark red: the note must read on the grey (5.0:1), which the brightest red does not (2.6:1).
const QColor NoteColour(170, 0, 0);

} // namespace

frmStatEdit::frmStatEdit(Quindrel::SaveStateDocument &document)
    : EditorWindow(document, "frmStatEdit", QStringLiteral("Statistics Editor"), QSize(146, 309))
{
    m_fields = addTextBoxRows(Rows);
    QPushButton *cmdSave = addSaveButton(QRect(40, 160, 97, 25));
    connect(cmdSave, &QPushButton::clicked, this, &frmStatEdit::cmdSave_Click);

    auto *Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(8, 192, 129, 113);
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette red = Label7->palette();
    red.setColor(QPalette::WindowText, NoteColour);
    Label7->setPalette(red);
    Label7->setText(QStringLiteral("The Experience field shows the same figure as the game.  The save state keeps "
                                   "this number high byte first, and this editor reads and writes it that way."));

    // The five one-byte boxes in file order, then Save, then Experience.
    std::vector<QWidget *> tabOrder;
    for (const TextField &field : m_fields)
        tabOrder.push_back(field.box);
    tabOrder.insert(tabOrder.end() - 1, cmdSave);
    setTabOrder(tabOrder);
    m_fields.front().box->setFocus();
}

void frmStatEdit::Form_Load()
{
    readTextFields(m_fields);
}

void frmStatEdit::cmdSave_Click()
{
    if (writeTextFields(m_fields))
        showSaved(QStringLiteral("Saved Stats"), QStringLiteral("Saved Statistical Information"));
}
