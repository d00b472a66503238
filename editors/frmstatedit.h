#pragma once

// The statistics editor: five one-byte statistics and the two-byte Experience, as numbers in
// text boxes.

#include "editors/editorwindow.h"

class frmStatEdit final : public TextBoxEditor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmStatEdit)

public:
    explicit frmStatEdit(Quindrel::SaveStateDocument &document);
    ~frmStatEdit() override = default;
};
