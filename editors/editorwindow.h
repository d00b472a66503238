#pragma once

// What the editors share: a small fixed window in the editors' grey, Arial 8.25 pt, that reads its
// fields from the open save state when it is created and writes them back when its Save button is
// pressed. Each editor is a table of rows; the helpers here turn a row into its controls. A row
// holds what is the window's own (object names, geometry) and names its value in the field table,
// which gives its caption, its field, its range in the game and its tool tip.
// CheckBoxEditor is the whole of an editor whose rows are check boxes, one a byte; TextBoxEditor
// that of an editor whose rows are numbers in text boxes.

#include "savestate/document/savestatedocument.h"
#include "savestate/game/fieldtable.h"

#include <QCheckBox>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;


/// An editor's check box. Its value is 0 clear, 1 checked or 2 grayed; a click or the space bar
/// only ever checks or clears it, so it is grayed only when the program sets it so.
class EditorCheckBox final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorCheckBox)

public:
    using QCheckBox::QCheckBox;
    ~EditorCheckBox() override = default;

    static constexpr int Unchecked = 0;
    static constexpr int Checked = 1;
    static constexpr int Grayed = 2;

    [[nodiscard]] int value() const;
    void setValue(int value);

    // The rule of a byte that the game keeps as 0 or as one ticked value: any other byte shows
    // grayed, and is written back as it was read while the box stays grayed.
    /// Shows byte, of a field whose ticked value is ticked.
    void showKeptByte(std::uint8_t byte, int ticked);
    /// The byte for Save: 0, ticked, or loaded while the box stays grayed.
    [[nodiscard]] std::uint8_t keptByte(std::uint8_t loaded, int ticked) const;

protected:
    void nextCheckState() override;
};

/// A text of the field table (a caption, a meaning) for a control.
[[nodiscard]] inline QString tableText(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

struct CheckBoxRow
{
    const char *name;
    const Quindrel::EditableValue &value; // a byte or a flag: its caption, field and tool tip
};

struct TextBoxRow
{
    const char *labelName;
    QRect labelGeometry;
    const char *boxName;
    QRect boxGeometry;
    const Quindrel::EditableValue &value; // a number: its caption, field, range and tool tip
};

/// A text box and what its number is written to.
struct TextField
{
    QLineEdit *box;
    QString caption;
    Quindrel::Field field;
};

class EditorWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorWindow)

public:
    ~EditorWindow() override = default;

    /// Runs the Load handler, which reads the fields from the open save state. When that
    /// fails, tells the player why in a box over reportTo and returns false: the window is then
    /// not to be shown.
    [[nodiscard]] bool loadOrReport(QWidget *reportTo);

    /// Another save state (or slot) was chosen: a window whose values the player has not changed
    /// reads it; one with changes keeps them, and its Save asks before writing them into it.
    void followSaveState();

signals:
    /// A Save wrote the window's values into the file.
    void saved();

protected:
    /// What a Save confirms: its box's title and text.
    struct Confirmation
    {
        const char *title;
        const char *text;
    };

    EditorWindow(Quindrel::SaveStateDocument &document, const char *name, const QString &caption, QSize clientSize);

    /// The window's own reading of its fields, through readFile(); throws Quindrel::SaveStateError.
    virtual void Form_Load() = 0;

    /// Opens the save state, hands it to read, and remembers what this window read.
    void readFile(const std::function<void(Quindrel::SaveStateFile &)> &read);
    /// Opens the save state and hands it to read, for a value that the window does not show: what
    /// its Save compares the file with stays the reading of the boxes.
    void peekFile(const std::function<void(Quindrel::SaveStateFile &)> &read);
    /// Writes changes into the save state, all or none, unless another program saved the file
    /// since this window read it: then nothing is written, and the player may have the window
    /// read it again. Tells the player what failed and returns false.
    bool writeFile(std::span<const Quindrel::FieldChange> changes);

    /// The tool tip of value's control: its meaning, and for a flag that Save keeps the byte's other bits.
    [[nodiscard]] static QString meaningOf(const Quindrel::EditableValue &value);
    /// The check boxes of rows, one under the other from topLeft, 24 pixels apart.
    std::vector<EditorCheckBox *> addCheckBoxColumn(std::span<const CheckBoxRow> rows, QPoint topLeft = {8, 8});
    /// The caption and text box of each row; each box shows "0" until loaded. While a box holds
    /// a number outside the game's range, it is marked and its tool tip says so.
    std::vector<TextField> addTextBoxRows(std::span<const TextBoxRow> rows);
    /// Marks a check box whose byte the game would not write, with why in its tool tip after its
    /// meaning, until the player changes the box.
    static void markLoadedByte(EditorCheckBox *box, const QString &why);
    QPushButton *addSaveButton(QRect geometry);
    /// Makes the Tab key go through widgets in this order.
    static void setTabOrder(const std::vector<QWidget *> &widgets);

    /// Shows each field's number in its box; a box whose field the file does not keep (a battery
    /// save's Experience) is disabled, and its tool tip says why.
    void readTextFields(const std::vector<TextField> &fields);
    /// readTextFields() on a file that the caller has open.
    static void showTextFields(Quindrel::SaveStateFile &file, const std::vector<TextField> &fields);
    /// Takes every enabled box's number, then writes them all; one refused text writes nothing.
    /// Tells the player what failed and returns false.
    bool writeTextFields(const std::vector<TextField> &fields);
    /// Adds every enabled box's number to changes; at a refused text, tells the player, focuses
    /// its box and returns false.
    bool takeTextFields(const std::vector<TextField> &fields, std::vector<Quindrel::FieldChange> &changes);
    /// Why a control of field is disabled in file, which does not keep it.
    [[nodiscard]] static QString whyNotHeld(const Quindrel::SaveStateFile &file, const Quindrel::Field &field);

    void showSaved(const QString &title, const QString &text);
    void showSaved(Confirmation saved) { showSaved(QLatin1String(saved.title), QLatin1String(saved.text)); }
    void showError(const Quindrel::SaveStateError &error);
    /// The player changed a value of the window since it read or wrote the file.
    void noteChanged() { m_changed = true; }

private:
    Quindrel::SaveStateDocument &m_document;
    Quindrel::SaveStateDocument::Reading m_reading; // what the boxes show
    bool m_changed = false;
};

/// An editor of check boxes in a column, one a byte of the file, and a Save button under them.
/// Each box shows its byte as the editor's rules say, by default the grayed-and-kept rule of
/// EditorCheckBox; a byte the game would not write is marked.
class CheckBoxEditor : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckBoxEditor)

public:
    ~CheckBoxEditor() override = default;

protected:
    CheckBoxEditor(Quindrel::SaveStateDocument &document, const char *name, const QString &caption, QSize clientSize,
                   std::span<const CheckBoxRow> rows, Confirmation saved);

    /// Shows a byte of value's field in its box.
    virtual void showByte(EditorCheckBox *box, std::uint8_t byte, const Quindrel::EditableValue &value) const;
    /// The byte that Save writes for box, whose byte was loaded when the window read the file.
    [[nodiscard]] virtual std::uint8_t byteFor(const EditorCheckBox *box, std::uint8_t loaded,
                                               const Quindrel::EditableValue &value) const;
    /// Why a byte is marked as one the game would not write; empty when it is not.
    [[nodiscard]] virtual QString whyMarked(std::uint8_t byte, const Quindrel::EditableValue &value) const = 0;

    void Form_Load() override;
    void cmdSave_Click();

    [[nodiscard]] const std::vector<EditorCheckBox *> &boxes() const { return m_boxes; }
    [[nodiscard]] QPushButton *saveButton() const { return m_cmdSave; }

private:
    std::span<const CheckBoxRow> m_rows;
    Confirmation m_saved;
    std::vector<EditorCheckBox *> m_boxes;
    std::vector<std::uint8_t> m_loaded;
    QPushButton *m_cmdSave = nullptr;
};

/// An editor of numbers in text boxes, one a row, and a Save button, which writes them all and
/// then confirms, where the editor has a confirmation.
class TextBoxEditor : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextBoxEditor)

public:
    ~TextBoxEditor() override = default;

protected:
    TextBoxEditor(Quindrel::SaveStateDocument &document, const char *name, const QString &caption, QSize clientSize,
                  std::span<const TextBoxRow> rows, QRect saveGeometry, std::optional<Confirmation> saved);

    void Form_Load() override;
    void cmdSave_Click();

    [[nodiscard]] const std::vector<TextField> &fields() const { return m_fields; }
    [[nodiscard]] QPushButton *saveButton() const { return m_cmdSave; }

private:
    std::optional<Confirmation> m_saved;
    std::vector<TextField> m_fields;
    QPushButton *m_cmdSave = nullptr;
};
