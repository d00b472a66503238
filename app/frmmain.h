#pragma once

// The main window: the menus from which everything else is reached, the title picture, and the two
// stab-technique check marks, which live in two bits of the save state's Stab techniques byte
// (Fields::DownwardStab and UpwardStab) and are written back only by File > Save.

#include "savestate/document/savestatedocument.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QTimer;
class QMenu;
class frmBackups;
class frmChooseSlot;
class frmOpenDialog;
class EditorWindow;

class frmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMain)

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    /// The open save state, which every window reads and writes.
    [[nodiscard]] const Quindrel::SaveStateDocument &document() const { return m_document; }

    // The file's load and save of this window: the two stab marks only.
    /// Sets the two stab marks from the open save state.
    void LoadFile();
    /// Writes the two stab marks into the open save state.
    void SaveFile();
    /// Opens the Editors menu and File > Save, once a save state has been chosen.
    void EnableEditing();
    /// Makes path the open save state, as the open dialog's OK does, after checking that it
    /// can be one; for a battery save, first asks which slot. A file that cannot be one is refused
    /// with a message shown over reportTo, and then nothing changes. Returns whether path was
    /// taken (for a battery save: handed to the slot's window). The file is opened once.
    bool chooseSaveState(const QString &path, QWidget *reportTo);
    /// Opens the file named on the command line (relative to the working folder) as the open
    /// dialog's OK would, once the window has been shown.
    void openFile(const QString &argument);
    /// Makes the slot (0 for a file without slots) of path the current save state, as
    /// chooseSaveState() does once the slot is known.
    bool useSaveState(const QString &path, int slot, QWidget *reportTo);

protected:
    // A save state dropped from the file manager is taken as if chosen in the open dialog; as a
    // copy, never a move.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createMenus();
    void Form_Load();
    void showStabMarks(std::uint8_t stabs);
    // What the window shows of a save state once it is chosen, read in the same opening.
    struct FirstLook
    {
        std::uint8_t stabs = 0;
        bool anotherGame = false;
        QString playerName; // of a battery save's slot
        qsizetype findings = 0; // of the whole save's check
    };
    [[nodiscard]] static FirstLook lookAt(Quindrel::SaveStateFile &file);
    void showChosen(const FirstLook &look);
    void showOpenFile(const QString &playerName);
    [[nodiscard]] std::vector<EditorWindow *> openEditors() const;
    // Tells the open editors that another save state was chosen.
    void followSaveState();
    // Shows the window of that row of the Editors menu's table, made first if it is not open.
    void showEditor(std::size_t row);
    // A Save in a battery save may have given the slot's player another name: the title follows.
    void showSlotPlayer();

    void mnuFile_Load_Click();
    void mnuFile_Save_Click();
    void mnuFile_Backups_Click();
    void mnuFile_Exit_Click();
    void mnuHelp_Help_Click();
    void mnuHelp_About_Click();

    QLabel *Title = nullptr;
    QLabel *lblNote = nullptr; // a passing note over the foot of the title picture
    QTimer *m_noteTimer = nullptr; // hides it

    QMenu *mnuFile = nullptr;
    QAction *mnuFile_Load = nullptr;
    QAction *mnuFile_Save = nullptr;
    QAction *mnuFile_Backups = nullptr;
    QAction *mnuFile_Space01 = nullptr;
    QAction *mnuFile_Exit = nullptr;
    QMenu *mnuFile_Editors = nullptr;
    std::vector<QAction *> m_editorActions; // one a row of the editors' table
    QAction *mnuEditor_Space01 = nullptr;
    QAction *mnuDownwardStab = nullptr;
    QAction *mnuUpwardStab = nullptr;
    Quindrel::SaveStateDocument m_document;
    Quindrel::SaveStateDocument::Reading m_reading; // what the stab marks show

    QMenu *mnuHelp = nullptr;
    QAction *mnuHelp_Help = nullptr;
    QAction *mnuHelp_About = nullptr;

    // Each window exists only while it is open; these forget it when it is closed.
    QPointer<frmOpenDialog> m_openDialog;
    QPointer<frmChooseSlot> m_chooseSlot;
    QPointer<frmBackups> m_backups;
    std::vector<QPointer<QWidget>> m_editors; // one a row of the editors' table
};
