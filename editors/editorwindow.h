#pragma once

// What the four editors share: a small fixed window in the editors' grey, Arial 8.25 pt, that
// reads its fields when it is created and writes them back when its Save button is pressed.
// Each editor is a table of rows; the helpers here turn a row into its controls.

#include "savestate/fieldmap.h"

#include <QCheckBox>
#include <QRect>
#include <QWidget>

#include <span>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Quindrel {
class SaveStateError;
class SaveStateFile;
}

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

    /// Runs the Load handler, which reads the fields from the current save state. When that
    /// fails, tells the player why in a box over reportTo and returns false: the window is then
    /// not to be shown.
    [[nodiscard]] bool loadOrReport(QWidget *reportTo);

protected:
    EditorWindow(const char *name, const QString &caption, QSize clientSize);

    /// The window's own reading of its fields; throws Quindrel::SaveStateError.
    virtual void Form_Load() = 0;

    /// The check boxes of rows, one under the other from the top-left corner, 24 pixels apart.
    std::vector<EditorCheckBox *> addCheckBoxColumn(std::span<const CheckBoxRow> rows);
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
    static void readTextFields(Quindrel::SaveStateFile &file, const std::vector<TextField> &fields);
    /// Takes every enabled box's number, then writes them all; one refused text writes nothing.
    /// Tells the player what failed and returns false.
    bool writeTextFields(const std::vector<TextField> &fields);

    void showSaved(const QString &title, const QString &text);
    void showError(const Quindrel::SaveStateError &error);
};
