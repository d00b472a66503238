#pragma once

// Editors > Check: the findings of the whole save's check (savestate/commands/checks.h) in a list,
// each row's tool tip its value, and Mend, which writes the sure mend of the chosen finding through
// the same Save as the editors' and lists the findings again.

#include "editors/editorwindow.h"
#include "savestate/commands/checks.h"

class QListWidget;
class QPushButton;

class frmCheck final : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmCheck)

public:
    explicit frmCheck(Quindrel::SaveStateDocument &document);
    ~frmCheck() override = default;

protected:
    void Form_Load() override;

private:
    void cmdMend_Click();

    QListWidget *lstFindings = nullptr;
    QPushButton *cmdMend = nullptr;
    QList<Quindrel::Finding> m_findings; // of the reading that the list shows, row by row
};
