#pragma once

// The magic editor: the eight spells of the save state as check boxes. The game takes any byte
// other than 0 as a learnt spell; this editor writes the field table's ticked value, 8, for one.

#include "editors/editorwindow.h"

class frmMagicEdit final : public CheckBoxEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMagicEdit)

public:
    explicit frmMagicEdit(Quindrel::SaveStateDocument &document);
    ~frmMagicEdit() override = default;

    /// The check box value for a spell byte: 1 for any byte above 0, else 0.
    [[nodiscard]] static int Vals(std::uint8_t spell);
    /// The spell byte for a check box: learnt (8) if it is checked, else 0.
    [[nodiscard]] static int Rals(const EditorCheckBox *box, int learnt);

protected:
    void showByte(EditorCheckBox *box, std::uint8_t byte, const Quindrel::EditableValue & /*value*/) const override
    {
        box->setValue(Vals(byte));
    }
    [[nodiscard]] std::uint8_t byteFor(const EditorCheckBox *box, std::uint8_t /*loaded*/,
                                       const Quindrel::EditableValue &value) const override
    {
        return static_cast<std::uint8_t>(Rals(box, value.checked));
    }
    [[nodiscard]] QString whyMarked(std::uint8_t byte, const Quindrel::EditableValue &value) const override;
};
