#pragma once

// The item editor: the eight item flags of the save state as check boxes. An item byte is the
// check box value itself: 0 clear, 1 checked, 2 grayed.

#include "editors/editorwindow.h"

class frmItemEdit final : public CheckBoxEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmItemEdit)

public:
    explicit frmItemEdit(Quindrel::SaveStateDocument &document);
    ~frmItemEdit() override = default;

protected:
    [[nodiscard]] int boxValue(std::uint8_t byte) const override;
    [[nodiscard]] std::uint8_t byteFor(const EditorCheckBox *box, std::uint8_t loaded) const override;
    [[nodiscard]] QString whyMarked(std::uint8_t byte) const override;
};
