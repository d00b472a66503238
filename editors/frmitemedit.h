#pragma once

// The item editor: the eight item flags of the save state as check boxes. An item byte is the
// check box value itself: 0 clear, 1 checked, and any other byte grayed and kept.

#include "editors/editorwindow.h"

class frmItemEdit final : public CheckBoxEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmItemEdit)

public:
    explicit frmItemEdit(Quindrel::SaveStateDocument &document);
    ~frmItemEdit() override = default;

protected:
    [[nodiscard]] QString whyMarked(std::uint8_t byte, const Quindrel::EditableValue &value) const override;
};
