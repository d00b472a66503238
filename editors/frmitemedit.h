#pragma once

// The item editor: the eight item flags of the save state as check boxes. An item byte is the
// check box value itself: 0 clear, 1 checked, 2 grayed.

#include "editors/editorwindow.h"

#include <array>
#include <cstdint>

class frmItemEdit final : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmItemEdit)

public:
    explicit frmItemEdit();
    ~frmItemEdit() override = default;

protected:
    void Form_Load() override;

private:
    void cmdSave_Click();

    std::vector<EditorCheckBox *> m_boxes;
    // A byte above 2 has no check box value: its box shows grayed, and while it stays so Save
    // writes the byte back as it was read.
    std::array<std::uint8_t, 8> m_loaded{};
};
