#include "editors/frmquestedit.h"

#include "savestate/game/playername.h"
#include "savestate/game/saveerror.h"
#include "savestate/game/typedtext.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

using namespace Quindrel::Fields;
using Quindrel::editableValueOf;

constexpr std::array<TextBoxRow, 4> NumberRows{{
    {"Label1", {8, 8, 89, 17}, "txtLives", {104, 8, 41, 17}, editableValueOf(Lives)},
    {"Label2", {8, 32, 89, 17}, "txtMagicPoints", {104, 32, 41, 17}, editableValueOf(MagicPoints)},
    {"Label3", {8, 56, 89, 17}, "txtLifePoints", {104, 56, 41, 17}, editableValueOf(LifePoints)},
    {"Label4", {8, 112, 89, 17}, "txtContinues", {104, 112, 41, 17}, editableValueOf(Continues)},
}};

// A palace's byte keeps 0 or its number, the ticked value; any other is grayed and kept.
constexpr std::array<CheckBoxRow, 6> PalaceRows{{
    {"chkPalace1", editableValueOf(Palace1)},
    {"chkPalace2", editableValueOf(Palace2)},
    {"chkPalace3", editableValueOf(Palace3)},
    {"chkPalace4", editableValueOf(Palace4)},
    {"chkPalace5", editableValueOf(Palace5)},
    {"chkPalace6", editableValueOf(Palace6)},
}};

// Each one bit of a town's story flags; a file cut short before its byte names the bit.
struct FlagRow
{
    const char *name;
    Quindrel::BitField bit;
    [[nodiscard]] constexpr const Quindrel::EditableValue &value() const { return editableValueOf(bit.byte, bit.mask); }
};

constexpr std::array<FlagRow, 7> FlagRows{{
    {"chkTrophy", Trophy},
    {"chkMirror", Mirror},
    {"chkNote", BagusNote},
    {"chkMedicine", Medicine},
    {"chkWater", WaterOfLife},
    {"chkChild", Child},
    {"chkBasement", Basement},
}};
// At compile time: each is a flag of the field table.
static_assert(std::ranges::all_of(FlagRows,
                                  [](const FlagRow &row) { return row.value().control == Quindrel::Control::Flag; }));

constexpr const Quindrel::EditableValue &NameValue = editableValueOf(Name1);
constexpr const Quindrel::EditableValue &QuestValue = editableValueOf(Quest);

constexpr std::size_t MagicPointsRow = 1;
constexpr std::size_t LifePointsRow = 2;

// A caption for each quest that the game keeps; another byte is shown as its number.
constexpr std::array<const char *, 3> QuestCaptions{"First quest", "Game beaten", "Second quest"};
static_assert(static_cast<int>(QuestCaptions.size()) == QuestValue.game->maximum + 1);

QString fillMeaning()
{
    return QStringLiteral("Sets the magic and life points to full meters: containers x 32 - 1, from the containers "
                          "that the file holds (4 give 127, 8 give 255).");
}

QString nameMeaning()
{
    return tableText(NameValue.meaning);
}

QString questMeaning()
{
    return tableText(QuestValue.meaning);
}

// value's caption at geometry, right-aligned, for control beside it: its buddy and its accessible name.
void addCaption(QWidget *control, const char *labelName, QRect geometry, const Quindrel::EditableValue &value)
{
    auto *label = new QLabel(tableText(value.caption) + QLatin1Char(':'), control->parentWidget());
    label->setObjectName(QLatin1String(labelName));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(control);
    control->setAccessibleName(tableText(value.caption));
}

} // namespace

frmQuestEdit::frmQuestEdit(Quindrel::SaveStateDocument &document)
    : EditorWindow(document, "frmQuestEdit", QStringLiteral("Quest"), QSize(385, 225))
{
    m_fields = addTextBoxRows(NumberRows);
    // Beside the number's own range: no more points than a full meter of the file's containers.
    for (const std::size_t points : {MagicPointsRow, LifePointsRow}) {
        QLineEdit *box = m_fields[points].box;
        connect(box, &QLineEdit::textChanged, this, [this, box, points] { markPointsAboveFull(box, points); });
    }

    cmdFill = new QPushButton(QStringLiteral("Fill Both Meters"), this);
    cmdFill->setObjectName(QStringLiteral("cmdFill"));
    cmdFill->setGeometry(8, 80, 137, 23);
    cmdFill->setAutoDefault(true);
    cmdFill->setToolTip(fillMeaning());
    connect(cmdFill, &QPushButton::clicked, this, &frmQuestEdit::cmdFill_Click);

    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    addCaption(txtName, "Label5", QRect(8, 136, 33, 17), NameValue);
    txtName->setGeometry(48, 136, 97, 17);
    txtName->setMaxLength(Quindrel::PlayerNameLength);
    txtName->setToolTip(nameMeaning());
    connect(txtName, &QLineEdit::textEdited, this, &frmQuestEdit::noteChanged);
    connect(txtName, &QLineEdit::textEdited, txtName, [this] {
        // Typed over: the tiles that the grid lacks are no longer kept.
        WindowLook::markOutsideGameRange(txtName, false);
        txtName->setToolTip(nameMeaning());
    });

    cboQuest = new QComboBox(this);
    cboQuest->setObjectName(QStringLiteral("cboQuest"));
    addCaption(cboQuest, "Label6", QRect(8, 162, 33, 17), QuestValue);
    cboQuest->setGeometry(48, 160, 97, 21);
    for (std::size_t quest = 0; quest < QuestCaptions.size(); ++quest)
        cboQuest->addItem(QLatin1String(QuestCaptions[quest]), static_cast<int>(quest));
    cboQuest->setToolTip(questMeaning());
    connect(cboQuest, &QComboBox::currentIndexChanged, this, &frmQuestEdit::markQuest);
    connect(cboQuest, &QComboBox::activated, this, &frmQuestEdit::noteChanged);

    auto *Label7 = new QLabel(QStringLiteral("Crystal placed in:"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(160, 8, 105, 17);
    m_palaces = addCheckBoxColumn(PalaceRows, {160, 32});

    std::vector<CheckBoxRow> flagBoxes;
    flagBoxes.reserve(FlagRows.size());
    for (const FlagRow &row : FlagRows)
        flagBoxes.push_back({row.name, row.value()});
    m_flags = addCheckBoxColumn(flagBoxes, {272, 8});

    QPushButton *cmdSave = addSaveButton(QRect(272, 192, 97, 25));
    connect(cmdSave, &QPushButton::clicked, this, &frmQuestEdit::cmdSave_Click);

    // Down the numbers and Fill, the name and the quest, then the palaces, the flags and Save.
    std::vector<QWidget *> tabOrder{m_fields[0].box, m_fields[1].box, m_fields[2].box, cmdFill,
                                    m_fields[3].box, txtName,         cboQuest};
    tabOrder.insert(tabOrder.end(), m_palaces.begin(), m_palaces.end());
    tabOrder.insert(tabOrder.end(), m_flags.begin(), m_flags.end());
    tabOrder.push_back(cmdSave);
    setTabOrder(tabOrder);
    txtName->setFocus();
}

void frmQuestEdit::Form_Load()
{
    readFile([this](Quindrel::SaveStateFile &file) {
        m_batterySave = file.format().hasSlots();
        m_magicContainers = file.readByte(CurrentMagicPower);
        m_heartContainers = file.readByte(CurrentLife);
        showTextFields(file, m_fields);
        const bool pointsHeld = file.holds(MagicPoints) && file.holds(LifePoints);
        cmdFill->setEnabled(pointsHeld);
        // Only the battery save lacks them: they lie before the end of the shortest save state.
        cmdFill->setToolTip(pointsHeld ? fillMeaning()
                                       : QStringLiteral("The game's battery save keeps no magic or life points: the "
                                                        "game starts them afresh when a slot is continued."));

        for (std::size_t i = 0; i < m_palaces.size(); ++i) {
            const Quindrel::Field &palace = PalaceRows[i].value.field;
            const bool held = file.holds(palace);
            m_palaces[i]->setEnabled(held);
            WindowLook::markOutsideGameRange(m_palaces[i], false);
            m_palaces[i]->setToolTip(held ? meaningOf(PalaceRows[i].value) : whyNotHeld(file, palace));
            if (held)
                showPalace(i, file.readByte(palace));
        }
        for (std::size_t i = 0; i < m_flags.size(); ++i) {
            const Quindrel::BitField &bit = FlagRows[i].bit;
            const bool held = file.holds(bit.byte);
            m_flags[i]->setEnabled(held);
            m_flags[i]->setToolTip(held ? meaningOf(FlagRows[i].value())
                                        : whyNotHeld(file, {bit.name, bit.byte.address, 1}));
            m_flags[i]->setValue(held && (file.readByte(bit.byte) & bit.mask) != 0 ? EditorCheckBox::Checked
                                                                                     : EditorCheckBox::Unchecked);
        }

        cboQuest->setEnabled(file.holds(Quest));
        if (file.holds(Quest))
            showQuest(file.readByte(Quest));
        else
            cboQuest->setToolTip(whyNotHeld(file, Quest));

        const bool nameHeld = file.holds(Name.back());
        txtName->setEnabled(nameHeld);
        QByteArray tiles;
        for (const Quindrel::Field &letter : Name)
            tiles += nameHeld ? static_cast<char>(file.readByte(letter)) : char(Quindrel::BlankTile);
        showName(tiles);
        if (!nameHeld)
            txtName->setToolTip(whyNotHeld(file, {"the player's name", Name1.address, Quindrel::PlayerNameLength}));
    });
}

void frmQuestEdit::markPointsAboveFull(QLineEdit *box, std::size_t row)
{
    const std::uint8_t containers = row == MagicPointsRow ? m_magicContainers : m_heartContainers;
    qint64 points = 0;
    try {
        points = Quindrel::wholeNumberFromText(box->text(), 0xFF);
    } catch (const Quindrel::SaveStateError &) {
        return; // not a number: Save refuses it and says why
    }
    // Above 255 the box is marked already, and Save stores 255.
    if (points > 0xFF || points <= Quindrel::fullMeter(containers))
        return;
    WindowLook::markOutsideGameRange(box, true);
    box->setToolTip(meaningOf(NumberRows.at(row).value)
                    + QStringLiteral("\n%1 is more than a full meter of %2 containers holds (%3): the game never sets "
                                     "such a value and may misbehave with it.")
                          .arg(box->text().trimmed())
                          .arg(containers)
                          .arg(Quindrel::fullMeter(containers)));
}

void frmQuestEdit::showPalace(std::size_t palace, std::uint8_t byte)
{
    const Quindrel::EditableValue &value = PalaceRows.at(palace).value;
    m_loadedPalaces.at(palace) = byte;
    EditorCheckBox *box = m_palaces[palace];
    box->showKeptByte(byte, value.checked);
    markLoadedByte(box, byte, value,
                   QStringLiteral("The game stores 0 or the palace's number, %1; this byte is %2, kept as it is while "
                                  "the box stays grayed.")
                       .arg(value.written)
                       .arg(byte));
}

void frmQuestEdit::showQuest(std::uint8_t byte)
{
    // An earlier reading's byte of its own goes.
    while (cboQuest->count() > static_cast<int>(QuestCaptions.size()))
        cboQuest->removeItem(cboQuest->count() - 1);
    if (byte >= QuestCaptions.size())
        cboQuest->addItem(QString::number(byte), int(byte)); // shown as itself, kept while it stays chosen
    cboQuest->setCurrentIndex(byte < QuestCaptions.size() ? byte : cboQuest->count() - 1);
    markQuest();
}

void frmQuestEdit::markQuest()
{
    const bool own = cboQuest->currentIndex() >= static_cast<int>(QuestCaptions.size());
    WindowLook::markOutsideGameRange(cboQuest, own);
    cboQuest->setToolTip(own ? questMeaning()
                                   + QStringLiteral("\nThis byte is %1; the game keeps %2. Save keeps it while it "
                                                    "stays chosen.")
                                         .arg(cboQuest->currentData().toInt())
                                         .arg(Quindrel::numbersInWords(QuestValue.game->minimum, QuestValue.game->maximum))
                             : questMeaning());
}

void frmQuestEdit::showName(const QByteArray &tiles)
{
    m_loadedName = tiles;
    m_loadedNameText = Quindrel::playerNameFromTiles(tiles);
    txtName->setText(m_loadedNameText);
    QStringList others;
    for (const char tile : tiles) {
        const auto code = static_cast<std::uint8_t>(tile);
        if (!Quindrel::nameCharacter(code))
            others << Quindrel::hexByte(code);
    }
    WindowLook::markOutsideGameRange(txtName, !others.isEmpty());
    txtName->setToolTip(others.isEmpty() ? nameMeaning()
                                         : nameMeaning()
                                               + QStringLiteral("\nThe name holds tiles that the game's name grid "
                                                                "lacks (%1), shown as \"?\"; Save keeps them while the "
                                                                "name is not changed.")
                                                     .arg(others.join(QStringLiteral(", "))));
}

std::optional<QByteArray> frmQuestEdit::nameTiles()
{
    // Unchanged, the name keeps its tiles, also those that the name grid lacks.
    if (txtName->text() == m_loadedNameText)
        return m_loadedName;
    const auto refuse = [this](const QString &why) {
        MessageBox::warn(this, why);
        txtName->setFocus(Qt::OtherFocusReason);
        txtName->selectAll();
        return std::nullopt;
    };
    QByteArray tiles;
    try {
        tiles = Quindrel::playerNameTiles(txtName->text());
    } catch (const Quindrel::SaveStateError &error) {
        return refuse(QStringLiteral("Name: ") + error.message());
    }
    if (m_batterySave && tiles == QByteArray(Quindrel::PlayerNameLength, static_cast<char>(Quindrel::BlankTile)))
        return refuse(QStringLiteral("Name: a name of blanks only makes a slot of the battery save empty in the game's "
                                     "eyes, and the game would offer it for a new game. Type at least one letter, digit, "
                                     "\"-\" or \".\"."));
    return tiles;
}

void frmQuestEdit::cmdFill_Click()
{
    try {
        peekFile([this](Quindrel::SaveStateFile &file) {
            m_magicContainers = file.readByte(CurrentMagicPower);
            m_heartContainers = file.readByte(CurrentLife);
        });
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
        return;
    }
    noteChanged();
    m_fields[MagicPointsRow].box->setText(QString::number(Quindrel::fullMeter(m_magicContainers)));
    m_fields[LifePointsRow].box->setText(QString::number(Quindrel::fullMeter(m_heartContainers)));
}

void frmQuestEdit::cmdSave_Click()
{
    std::vector<Quindrel::FieldChange> changes;
    if (!takeTextFields(m_fields, changes))
        return;
    const std::optional<QByteArray> name = txtName->isEnabled() ? nameTiles() : QByteArray();
    if (!name)
        return;
    for (std::size_t i = 0; i < m_palaces.size(); ++i) {
        if (!m_palaces[i]->isEnabled())
            continue;
        const Quindrel::EditableValue &palace = PalaceRows[i].value;
        changes.push_back({palace.field, m_palaces[i]->keptByte(m_loadedPalaces.at(i), palace.checked)});
    }
    for (std::size_t i = 0; i < m_flags.size(); ++i) {
        const Quindrel::BitField &bit = FlagRows[i].bit;
        if (m_flags[i]->isEnabled())
            changes.push_back({bit.byte, m_flags[i]->value() == EditorCheckBox::Checked ? bit.mask : 0, bit.mask});
    }
    if (cboQuest->isEnabled())
        changes.push_back({Quest, cboQuest->currentData().toInt()});
    for (std::size_t i = 0; i < static_cast<std::size_t>(name->size()); ++i)
        changes.push_back({Name.at(i), static_cast<std::uint8_t>(name->at(static_cast<qsizetype>(i)))});
    if (!writeFile(changes))
        return;
    // The name as the file now holds it: lower case became upper case.
    if (!name->isEmpty())
        showName(*name);
    showSaved(QStringLiteral("Saved Quest"), QStringLiteral("Saved Quest Information"));
}
