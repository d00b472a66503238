#include "editors/frmstatedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

using namespace Quindrel::Fields;
using Quindrel::editableValueOf;

// In the order in which the fields are read and written; on screen Current Magi Pwr stands above
// Max Life.
constexpr std::array<TextBoxRow, 6> Rows{{
    {"Label1", {8, 8, 89, 17}, "txtWeapon", {104, 8, 33, 17}, editableValueOf(WeaponPower)},
    {"Label2", {8, 32, 89, 17}, "txtMagic", {104, 32, 33, 17}, editableValueOf(MaxMagicPower)},
    {"Label3", {8, 80, 89, 17}, "txtLife", {104, 80, 33, 17}, editableValueOf(MaxLife)},
    {"Label4", {8, 56, 89, 17}, "txtCurMagic", {104, 56, 33, 17}, editableValueOf(CurrentMagicPower)},
    {"Label5", {8, 104, 89, 17}, "txtCurLife", {104, 104, 33, 17}, editableValueOf(CurrentLife)},
    // Experience's box reaches 7 pixels further left than the others, to show all five digits.
    {"Label6", {8, 136, 89, 17}, "txtExp", {97, 136, 40, 17}, editableValueOf(Experience)},
}};

// A dark red: the note must read on the grey (5.0:1), which the brightest red does not (2.6:1).
const QColor NoteColour(170, 0, 0);

} // namespace

frmStatEdit::frmStatEdit(Quindrel::SaveStateDocument &document)
    : TextBoxEditor(document, "frmStatEdit", QStringLiteral("Statistics Editor"), QSize(146, 309), Rows,
                    QRect(40, 160, 97, 25), Confirmation{"Saved Stats", "Saved Statistical Information"})
{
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
    for (const TextField &field : fields())
        tabOrder.push_back(field.box);
    tabOrder.insert(tabOrder.end() - 1, saveButton());
    setTabOrder(tabOrder);
}
