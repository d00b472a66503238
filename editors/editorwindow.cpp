/*
 * Moves values between the controls of a small fixed window and the open save state. Loading runs
 * from loadOrReport() through the derived Form_Load() to readFile(), which keeps the document's
 * Reading of what the boxes show. Saving collects FieldChange entries from the controls and passes
 * them to writeFile(), which hands them to the document along with that Reading. m_changed ties
 * the two together: the player's edits set it, a finished read or write clears it, and
 * followSaveState() rereads only while it is clear. Form_Load() is virtual, so the first load has
 * to wait until the window is constructed.
 */
#include "editors/editorwindow.h"

#include "savestate/commands/commands.h"
#include "savestate/game/typedtext.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The editors' background, also behind their check boxes and on their Save buttons.
const QColor EditorBackground(212, 208, 199);
const QColor DisabledText(80, 80, 80);

constexpr int RowSpacing = 24;
constexpr QSize CheckBoxSize(105, 17);

// What the tool tip of a text box adds while its text is a number the game does not use.
QString outsideGameRange(const QString &text, const Quindrel::Field &field, Quindrel::GameRange range)
{
    // Wider than int, so that a number above field.maximum() can still be compared and reported.
    // With a game range of 1 to 8 and a maximum of 255, 8 gives an empty text, 9 gives the first
    // sentence only, and 300 gives both, ending in "Save stores 255."
    qint64 whole = 0;
    try {
        whole = Quindrel::wholeNumberFromText(text, field.maximum());
    } catch (const Quindrel::SaveStateError &) {
        return {}; // not a number: Save refuses it and says why
    }
    if (whole >= range.minimum && whole <= range.maximum)
        return {};
    QString why = QStringLiteral("%1 is outside what the game uses: it never sets such a value and may misbehave "
                                 "with it.")
                      .arg(text.trimmed());
    // takeTextFields() clamps to this same maximum; if the clamp there changes, this sentence has
    // to change with it.
    if (whole > field.maximum())
        why += QStringLiteral(" Save stores %1.").arg(field.maximum());
    return why;
}

} // namespace

int EditorCheckBox::value() const
{
    switch (checkState()) {
    case Qt::Checked:
        return Checked;
    case Qt::PartiallyChecked:
        return Grayed;
    case Qt::Unchecked:
        break;
    }
    return Unchecked;
}

// A value other than Checked and Grayed clears the box. Setting Qt::PartiallyChecked also turns a
// QCheckBox tristate, which is why nextCheckState() has to keep clicks away from the grayed state.
void EditorCheckBox::setValue(int value)
{
    setCheckState(value == Checked ? Qt::Checked : value == Grayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

void EditorCheckBox::showKeptByte(std::uint8_t byte, int ticked)
{
    setValue(byte == 0 ? Unchecked : byte == ticked ? Checked : Grayed);
}

// With ticked 1, a loaded 5 shows grayed and comes back as 5, so a Save that did not touch the box
// leaves the byte alone. One click makes the box checked and the result 1, a second makes it clear
// and the result 0. loaded has to be the byte that showKeptByte() was given, since the box itself
// does not remember it.
std::uint8_t EditorCheckBox::keptByte(std::uint8_t loaded, int ticked) const
{
    switch (value()) {
    case Checked:
        return static_cast<std::uint8_t>(ticked);
    case Grayed:
        return loaded;
    default:
        return 0;
    }
}

// Clear and grayed both go to checked, and checked goes to clear. QCheckBox's own version would
// step a tristate box through grayed again; here, once the player has clicked a kept byte away,
// clicks alone cannot bring it back.
void EditorCheckBox::nextCheckState()
{
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

EditorWindow::EditorWindow(Quindrel::SaveStateDocument &document, const char *name, const QString &caption,
                           QSize clientSize)
    : QWidget(nullptr, Qt::Window | WindowLook::FixedWindowFlags)
    , m_document(document)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    // Closing deletes the window, so it has to be created with new, and pointers to it are
    // dangling afterwards. The document is held by reference and has to outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::setUpFixedWindow(this, clientSize);

    // The grey is fixed, so is every colour of text drawn on it, in every state: black, and a dark
    // grey (5.2:1) when disabled, whatever the desktop's palette. Text boxes keep the desktop's.
    QPalette grey = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? DisabledText : Qt::black;
        grey.setColor(group, QPalette::Window, EditorBackground);
        grey.setColor(group, QPalette::Button, EditorBackground);
        grey.setColor(group, QPalette::WindowText, text);
        grey.setColor(group, QPalette::ButtonText, text);
    }
    setPalette(grey);
    setAutoFillBackground(true);
}

// Only SaveStateError is turned into a message box; other exceptions pass through to the caller.
bool EditorWindow::loadOrReport(QWidget *reportTo)
{
    try {
        Form_Load();
        return true;
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(reportTo, error);
        return false;
    }
}

void EditorWindow::followSaveState()
{
    // The same file chosen again is read again too: it may be what the emulator saved since.
    if (!m_changed)
        (void)loadOrReport(this);
}

// Both members are set after m_document.read() returns. If it throws, the window keeps its earlier
// Reading and its changed mark, so edits still count as unsaved.
void EditorWindow::readFile(const std::function<void(Quindrel::SaveStateFile &)> &read)
{
    m_reading = m_document.read(read);
    m_changed = false;
}

void EditorWindow::peekFile(const std::function<void(Quindrel::SaveStateFile &)> &read)
{
    (void)m_document.read(read);
}

namespace {

// Slot 0 means that there is no slot to name, so the path stands alone; slot 3 adds " (slot 3)".
QString describeFile(const QString &path, int slot)
{
    const QString name = QDir::toNativeSeparators(path);
    return slot == 0 ? name : QStringLiteral("%1 (slot %2)").arg(name).arg(slot);
}

} // namespace

bool EditorWindow::writeFile(std::span<const Quindrel::FieldChange> changes)
{
    try {
        // With no file open, the document's write says so.
        if (!m_document.path().isEmpty() && !m_document.isOpenFile(m_reading)) {
            // Read from a file chosen before: written into this one only if the player says so.
            const QString question = QStringLiteral("These values were read from %1. Write them into %2?")
                                         .arg(describeFile(m_reading.path, m_reading.slot),
                                              describeFile(m_document.path(), m_document.slot()));
            // Answering no gives up the values in the window: it rereads the file that is now
            // open, and false keeps the callers from confirming a Save.
            if (!MessageBox::ask(this, question)) {
                (void)loadOrReport(this);
                return false;
            }
        }
        // The new Reading replaces the old one, so that a second Save is compared with the file as
        // this one left it. m_changed is cleared before saved() is emitted, so a slot that calls
        // followSaveState() finds the window without changes.
        m_reading = m_document.write(changes, &m_reading);
        m_changed = false;
        emit saved();
        return true;
    } catch (const Quindrel::StaleReadingError &error) {
        // Handled ahead of the general case, so that a stale reading brings a question instead of
        // a plain error. Answering no keeps the typed values, the old Reading and m_changed as
        // they are.
        if (MessageBox::ask(this, error.message() + QStringLiteral("\n\nRead the file again? This window then shows "
                                                                   "what the file holds now.")))
            (void)loadOrReport(this);
    } catch (const Quindrel::SaveStateError &error) {
        showError(error);
    }
    return false;
}

QString EditorWindow::meaningOf(const Quindrel::EditableValue &value)
{
    QString meaning = tableText(value.meaning);
    if (value.control == Quindrel::Control::Flag)
        meaning += QStringLiteral("\nOne bit of a town's story flags: Save keeps the others as they are.");
    return meaning;
}

std::vector<EditorCheckBox *> EditorWindow::addCheckBoxColumn(std::span<const CheckBoxRow> rows, QPoint topLeft)
{
    std::vector<EditorCheckBox *> boxes;
    int top = topLeft.y();
    for (const CheckBoxRow &row : rows) {
        auto *box = new EditorCheckBox(tableText(row.value.caption), this);
        box->setObjectName(QLatin1String(row.name));
        box->setGeometry(QRect(QPoint(topLeft.x(), top), CheckBoxSize));
        box->setToolTip(meaningOf(row.value));
        // clicked comes from the player, not from setCheckState(), so filling the boxes during a
        // load does not count as a change. stateChanged here would make followSaveState() skip
        // windows nobody has edited.
        connect(box, &QCheckBox::clicked, this, &EditorWindow::noteChanged);
        boxes.push_back(box);
        top += RowSpacing;
    }
    return boxes;
}

std::vector<TextField> EditorWindow::addTextBoxRows(std::span<const TextBoxRow> rows)
{
    std::vector<TextField> fields;
    for (const TextBoxRow &row : rows) {
        auto *label = new QLabel(tableText(row.value.caption) + QLatin1Char(':'), this);
        label->setObjectName(QLatin1String(row.labelName));
        label->setGeometry(row.labelGeometry);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A caption that its label cannot hold at this scale and font grows to the left, up to the
        // window's edge, rather than lose its first letters.
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        // The right edge stays put, so the caption remains next to its box. For a label at x 20
        // and 50 wide whose text needs 80, the shortfall is 30 but only 20 is free: the label
        // moves to x 0 and becomes 70 wide.
        if (needed > row.labelGeometry.width())
            label->setGeometry(row.labelGeometry.adjusted(-std::min(needed - row.labelGeometry.width(),
                                                                     row.labelGeometry.left()), 0, 0, 0));

        auto *box = new QLineEdit(QStringLiteral("0"), this);
        box->setObjectName(QLatin1String(row.boxName));
        // Named for a screen reader by its caption, without the colon.
        box->setAccessibleName(tableText(row.value.caption));
        box->setGeometry(row.boxGeometry);
        box->setAlignment(Qt::AlignCenter);
        // Lifts QLineEdit's default limit of 32767 characters, so that a long pasted text is
        // judged whole instead of being cut to a different number.
        box->setMaxLength(std::numeric_limits<int>::max());
        const QString meaning = meaningOf(row.value);
        box->setToolTip(meaning);
        // textEdited is raised by the player's typing only, while textChanged below is raised by
        // setText() too. Loading a number can therefore mark the box without marking the window as
        // changed.
        connect(box, &QLineEdit::textEdited, this, &EditorWindow::noteChanged);
        // A field of which the game may keep any value is marked only above what it holds.
        const Quindrel::Field field = row.value.field;
        const Quindrel::GameRange range = row.value.game.value_or(Quindrel::GameRange{0, field.maximum()});
        connect(box, &QLineEdit::textChanged, box, [box, meaning, field, range] {
            const QString why = outsideGameRange(box->text(), field, range);
            WindowLook::markOutsideGameRange(box, !why.isEmpty());
            box->setToolTip(why.isEmpty() ? meaning : meaning + QLatin1Char('\n') + why);
        });
        // The caption keeps its colon, since takeTextFields() puts it in front of the error's
        // message.
        fields.push_back({box, label->text(), field});
    }
    return fields;
}

void EditorWindow::markLoadedByte(EditorCheckBox *box, std::uint8_t byte, const Quindrel::EditableValue &value,
                                  const QString &why)
{
    if (value.writes(byte))
        return;
    const QString meaning = box->toolTip();
    WindowLook::markOutsideGameRange(box, true);
    box->setToolTip(meaning + QLatin1Char('\n') + why);
    // A click gives 0 or 1, which the game writes itself.
    connect(
        box, &QCheckBox::stateChanged, box,
        [box, meaning] {
            WindowLook::markOutsideGameRange(box, false);
            box->setToolTip(meaning);
        },
        Qt::SingleShotConnection);
}

QPushButton *EditorWindow::addSaveButton(QRect geometry)
{
    auto *button = new QPushButton(QStringLiteral("Save"), this);
    button->setObjectName(QStringLiteral("cmdSave"));
    button->setGeometry(geometry);
    button->setAutoDefault(true); // Enter presses it while it has the focus
    m_cmdSave = button;
    return button;
}

void EditorWindow::setTabOrder(const std::vector<QWidget *> &widgets)
{
    // Starting at 1 makes an empty or single-entry list do nothing. The call is qualified because
    // this class's setTabOrder() hides QWidget's.
    for (std::size_t i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void EditorWindow::readTextFields(const std::vector<TextField> &fields)
{
    readFile([&fields](Quindrel::SaveStateFile &file) { showTextFields(file, fields); });
}

void EditorWindow::showTextFields(Quindrel::SaveStateFile &file, const std::vector<TextField> &fields)
{
    for (const TextField &field : fields) {
        const bool held = file.holds(field.field);
        field.box->setEnabled(held);
        if (held) {
            field.box->setText(QString::number(file.readNumber(field.field)));
        } else {
            field.box->setText(QString());
            // Set after the text: clearing the box raises textChanged, whose handler writes a tool
            // tip of its own and would replace this one. When a later file does hold the field,
            // setting its number raises the same handler, which puts the meaning back.
            field.box->setToolTip(whyNotHeld(file, field.field));
        }
    }
}

QString EditorWindow::whyNotHeld(const Quindrel::SaveStateFile &file, const Quindrel::Field &field)
{
    return Quindrel::Commands::whyNotHeld(file, field);
}

bool EditorWindow::writeTextFields(const std::vector<TextField> &fields)
{
    std::vector<Quindrel::FieldChange> values;
    // takeTextFields() has to accept every enabled box before writeFile() runs, so one refused
    // text leaves the file untouched.
    return takeTextFields(fields, values) && writeFile(values);
}

bool EditorWindow::takeTextFields(const std::vector<TextField> &fields, std::vector<Quindrel::FieldChange> &changes)
{
    for (const TextField &field : fields) {
        // A disabled box belongs to a field that the file does not hold; its empty text is neither
        // checked nor written.
        if (!field.box->isEnabled())
            continue;
        try {
            const qint64 whole = Quindrel::wholeNumberFromText(field.box->text(), field.field.maximum());
            // Clamped while still a qint64, before narrowing to int: with a maximum of 255, a
            // typed 300 is stored as 255.
            changes.push_back({field.field, static_cast<int>(std::min<qint64>(whole, field.field.maximum()))});
        } catch (const Quindrel::SaveStateError &error) {
            MessageBox::warn(this, field.caption + QLatin1Char(' ') + error.message());
            // Back to the box, its text selected, to be typed over.
            field.box->setFocus(Qt::OtherFocusReason);
            field.box->selectAll();
            // changes may already hold the numbers of earlier boxes, so on false the caller has to
            // drop it.
            return false;
        }
    }
    return true;
}

void EditorWindow::showSaved(const QString &title, const QString &text)
{
    MessageBox::show(this, QMessageBox::Warning, title, text);
}

void EditorWindow::showError(const Quindrel::SaveStateError &error)
{
    MessageBox::showError(this, error);
}

CheckBoxEditor::CheckBoxEditor(Quindrel::SaveStateDocument &document, const char *name, const QString &caption,
                               QSize clientSize, std::span<const CheckBoxRow> rows, Confirmation saved)
    : EditorWindow(document, name, caption, clientSize)
    , m_rows(rows)
    , m_saved(saved)
    , m_loaded(rows.size())
{
    m_boxes = addCheckBoxColumn(rows);
    // The fixed position leaves room for eight rows: the eighth starts at 8 + 7 * 24 = 176 and
    // ends at 193. A ninth would start at 200, on top of the button.
    connect(addSaveButton(QRect(8, 200, 57, 25)), &QPushButton::clicked, this, &CheckBoxEditor::cmdSave_Click);
}

void CheckBoxEditor::showByte(EditorCheckBox *box, std::uint8_t byte, const Quindrel::EditableValue &value) const
{
    box->showKeptByte(byte, value.checked);
}

std::uint8_t CheckBoxEditor::byteFor(const EditorCheckBox *box, std::uint8_t loaded,
                                     const Quindrel::EditableValue &value) const
{
    return box->keptByte(loaded, value.checked);
}

void CheckBoxEditor::Form_Load()
{
    readFile([this](Quindrel::SaveStateFile &file) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Quindrel::EditableValue &value = m_rows[i].value;
            m_loaded[i] = file.readByte(value.field);
            // Read again after another program saved the file: marks of the earlier bytes go.
            WindowLook::markOutsideGameRange(m_boxes[i], false);
            // Restored before markLoadedByte(), which takes the tool tip it finds as the plain
            // meaning and appends the reason to it; otherwise reasons would pile up with each
            // reading.
            m_boxes[i]->setToolTip(meaningOf(value));
            showByte(m_boxes[i], m_loaded[i], value);
            markLoadedByte(m_boxes[i], m_loaded[i], value, whyMarked(m_loaded[i], value));
        }
    });
}

void CheckBoxEditor::cmdSave_Click()
{
    std::vector<Quindrel::FieldChange> changes;
    // m_rows, m_boxes and m_loaded run in parallel, so index i has to mean the same row in all
    // three. Every row is sent, changed or not; an untouched grayed box sends its loaded byte
    // under the default byteFor().
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        changes.push_back({m_rows[i].value.field, byteFor(m_boxes[i], m_loaded[i], m_rows[i].value)});
    if (writeFile(changes))
        showSaved(m_saved);
}

TextBoxEditor::TextBoxEditor(Quindrel::SaveStateDocument &document, const char *name, const QString &caption,
                             QSize clientSize, std::span<const TextBoxRow> rows, QRect saveGeometry,
                             std::optional<Confirmation> saved)
    : EditorWindow(document, name, caption, clientSize)
    , m_saved(saved)
{
    m_fields = addTextBoxRows(rows);
    connect(addSaveButton(saveGeometry), &QPushButton::clicked, this, &TextBoxEditor::cmdSave_Click);
    // Needs at least one row, as front() of an empty vector is undefined.
    m_fields.front().box->setFocus();
}

void TextBoxEditor::Form_Load()
{
    readTextFields(m_fields);
}

void TextBoxEditor::cmdSave_Click()
{
    // The write comes first in the condition, so an editor without a confirmation still saves.
    if (writeTextFields(m_fields) && m_saved)
        showSaved(*m_saved);
}
