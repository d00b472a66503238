#pragma once

// The program's own chooser for save states: a drive list (disks, the home folder and the
// emulators' folders), a folder list and a list of the files in the chosen folder that Quindrel
// can open. OK (Enter, a double-click) tells the owner which file was chosen; the owner closes the
// dialog once it has taken the file. Cancel tells it so and closes the dialog.

#include <QString>
#include <QWidget>

class QComboBox;
class QListView;
class QListWidget;
class QPushButton;

class frmOpenDialog final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmOpenDialog)

public:
    explicit frmOpenDialog(QWidget *parent);

    /// The folder that the folder list shows, and whose files the file list shows.
    [[nodiscard]] QString dirPath() const { return m_dirPath; }

signals:
    /// OK chose the file at path.
    void fileChosen(const QString &path);
    /// Cancel was pressed; the dialog closes.
    void cancelled();

private:
    class FileListModel;

    void Form_Load();
    void Drive_Change();
    void Dir_Change();
    void cFile_DblClick();
    void OKButton_Click();
    void CancelButton_Click();

    void setDirPath(const QString &path);

    QString m_dirPath;

    QComboBox *Drive = nullptr;
    QListWidget *Dir = nullptr;
    // The file list is a view of a model that gives each row its tool tip when asked: a folder of
    // thousands of states makes no item for each.
    QListView *cFile = nullptr;
    FileListModel *m_files = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
