#pragma once

// The program's own chooser for save states: a drive list (disks, the home folder and the
// emulators' folders), a folder list and a list of the files in the chosen folder that Quindrel
// can open. OK makes the selected file the current save state and has
// the main window read its stab marks; Cancel forgets the current save state.

#include <QString>
#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;
class frmMain;

class frmOpenDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmOpenDialog)

public:
    explicit frmOpenDialog(frmMain &main);

    /// The folder that the folder list shows, and whose files the file list shows.
    [[nodiscard]] QString dirPath() const { return m_dirPath; }

private:
    void Form_Load();
    void Drive_Change();
    void Dir_Change();
    void cFile_DblClick();
    void OKButton_Click();
    void CancelButton_Click();

    void setDirPath(const QString &path);

    frmMain &m_main;
    QString m_dirPath;

    QComboBox *Drive = nullptr;
    QListWidget *Dir = nullptr;
    QListWidget *cFile = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
