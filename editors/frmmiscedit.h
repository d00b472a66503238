#pragma once

// The misc editor: the Keys and Rupees counts of the save state. Its Save shows no confirmation.

#include "editors/editorwindow.h"

class frmMiscEdit final : public TextBoxEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMiscEdit)

public:
    explicit frmMiscEdit(Quindrel::SaveStateDocument &document);
    ~frmMiscEdit() override = default;
};
