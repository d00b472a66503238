#pragma once

// The magic editor: the eight spells of the save state as check boxes. The game takes any byte
// other than 0 as a learnt spell; this editor writes 8 for one.

#include "editors/editorwindow.h"

#include <cstdint>

class frmMagicEdit final : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMagicEdit)

public:
    explicit frmMagicEdit();
    ~frmMagicEdit() override = default;

    /// The check box value for a spell byte: 1 for any byte above 0, else 0.
    [[nodiscard]] static int Vals(std::uint8_t spell);
    /// The spell byte for a check box: 8 if it is checked, else 0.
    [[nodiscard]] static int Rals(const EditorCheckBox *box);

protected:
    void Form_Load() override;

private:
    void cmdSave_Click();

    std::vector<EditorCheckBox *> m_boxes;
};
