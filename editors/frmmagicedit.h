#pragma once

// The magic editor: the eight spells of the save state as check boxes. The game takes any byte
// other than 0 as a learnt spell; this editor writes 8 for one.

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
    /// The spell byte for a check box: 8 if it is checked, else 0.
    [[nodiscard]] static int Rals(const EditorCheckBox *box);

protected:
    [[nodiscard]] int boxValue(std::uint8_t byte) const override { return Vals(byte); }
    [[nodiscard]] std::uint8_t byteFor(const EditorCheckBox *box, std::uint8_t /*loaded*/) const override
    {
        return static_cast<std::uint8_t>(Rals(box));
    }
    [[nodiscard]] QString whyMarked(std::uint8_t byte) const override;
};
