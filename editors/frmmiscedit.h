#pragma once

// The misc editor: the Keys and Rupees counts of the save state. Its Save shows no confirmation.

#include "editorwindow.h"

class frmMiscEdit final : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMiscEdit)

public:
    explicit frmMiscEdit();
    ~frmMiscEdit() override = default;

protected:
    void Load() override;

private:
    std::vector<TextField> m_fields;
};
