#pragma once

// What the editors share: a small fixed window in the editors' grey, Arial 8.25 pt, that reads its
// fields from the open save state when it is created and writes them back when its Save button is
// pressed. Each editor is a table of rows; the helpers here turn a row into its controls.
// CheckBoxEditor is the whole of an editor whose rows are check boxes, one a byte.

#include "savestate/game/fieldmap.h"
#include "savestate/document/savestatedocument.h"

#include <QCheckBox>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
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

protected:
    void nextCheckState() override;
};

struct CheckBoxRow
{
    const char *name;
    const char *caption;
    Quindrel::Field field;
    const char *meaning; // what the game keeps there: the box's tool tip
};

/// The numbers that the game itself puts in a field.
struct GameRange
{
    int minimum;
    int maximum;
};

struct TextBoxRow
{
    const char *labelName;
    const char *caption;
    QRect labelGeometry;
    const char *boxName;
    QRect boxGeometry;
    Quindrel::Field field;
    const char *meaning; // what the game keeps there and the range it uses: the box's tool tip
    GameRange gameRange;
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
    void showError(const Quindrel::SaveStateError &error);
    /// The player changed a value of the window since it read or wrote the file.
    void noteChanged() { m_changed = true; }

private:
    Quindrel::SaveStateDocument &m_document;
    Quindrel::SaveStateDocument::Reading m_reading; // what the boxes show
    bool m_changed = false;
};

/// An editor of check boxes in a column, one a byte of the file, and a Save button under them.
/// Each box shows its byte as the editor's rules say; a byte the game would not write is marked.
class CheckBoxEditor : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckBoxEditor)

public:
    ~CheckBoxEditor() override = default;

protected:
    /// What Save confirms: its box's title and text.
    struct Confirmation
    {
        const char *title;
        const char *text;
    };

    CheckBoxEditor(Quindrel::SaveStateDocument &document, const char *name, const QString &caption, QSize clientSize,
                   std::span<const CheckBoxRow> rows, Confirmation saved);

    /// The box's value (EditorCheckBox::Unchecked, Checked or Grayed) for a byte of the file.
    [[nodiscard]] virtual int boxValue(std::uint8_t byte) const = 0;
    /// The byte that Save writes for box, whose byte was loaded when the window read the file.
    [[nodiscard]] virtual std::uint8_t byteFor(const EditorCheckBox *box, std::uint8_t loaded) const = 0;
    /// Why a byte is marked as one the game would not write; empty when it is not.
    [[nodiscard]] virtual QString whyMarked(std::uint8_t byte) const = 0;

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
