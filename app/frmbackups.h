#pragma once

// The copies that Quindrel keeps of the open save state, newest first, with the date and time
// (in the player's time zone) and the size of each; Restore puts the chosen one back in place of
// the file, after asking, and after keeping the file as it is now as a copy too. The window
// belongs to the open file: it lists the copies of the file chosen next, and closes when none is.

#include "savestate/system/backups.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace Quindrel {
class SaveStateDocument;
}

class frmBackups final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmBackups)

public:
    frmBackups(QWidget *parent, Quindrel::SaveStateDocument &document);
    ~frmBackups() override = default;

    /// The text that the list shows for a copy.
    [[nodiscard]] static QString describe(const Quindrel::Backups::Copy &copy);

    /// Another save state was chosen, or none: the window lists its copies, or closes.
    void followSaveState();

protected:
    void showEvent(QShowEvent *event) override;

signals:
    /// A copy was put back: the windows that show the file read it again.
    void restored();

private:
    void Form_Load();
    void cmdRestore_Click();

    Quindrel::SaveStateDocument &m_document;
    QList<Quindrel::Backups::Copy> m_copies;
    QString m_listedPath; // whose copies the list shows
    QLabel *Label1 = nullptr;
    QListWidget *lstBackups = nullptr;
    QPushButton *cmdRestore = nullptr;
    QPushButton *cmdClose = nullptr;
};
