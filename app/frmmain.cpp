#include "app/frmmain.h"

#include "app/frmbackups.h"
#include "app/editormenu.h"
#include "app/frmchooseslot.h"
#include "app/frmopendialog.h"
#include "savestate/document/batteryslots.h"
#include "savestate/game/fieldtable.h"
#include "savestate/game/fieldmap.h"
#include "savestate/document/savestatefile.h"
#include "savestate/formats/formats.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>

namespace {

constexpr auto ContactAddress = "tolvash@example.net";
constexpr auto ProgramTitle = "Quindrel - by Tolvash";
constexpr std::chrono::seconds NoteShownFor(15);
// The title picture's last line, "for Zelda 2 saves", takes its rows 205 to 212: a note is at least
// this tall, so that at 1.5 and 2, where a line of the font is a little shorter, no letter peeks out.
constexpr int NoteMinimumHeight = 224 - 202;


QAction *newAction(QObject *parent, const char *name, const QString &text)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent, WindowLook::FixedWindowFlags)
    , m_editors(Editors.size())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QLatin1String(ProgramTitle));
    setFont(WindowLook::windowFont());
    setWindowIcon(WindowLook::windowIcon());

    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("Title"));
    // At twice the scale, Qt takes title@2x.gif, drawn at that size, so that the picture stays sharp.
    Title->setPixmap(QPixmap(QStringLiteral(":/images/title.gif")));
    Title->setFixedSize(256, 224);
    setCentralWidget(Title);
    lblNote = new QLabel(Title);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setFixedWidth(Title->width());
    lblNote->setMinimumHeight(NoteMinimumHeight);
    lblNote->setWordWrap(true);
    lblNote->setTextFormat(Qt::PlainText); // it names the file
    lblNote->setMargin(3);
    lblNote->setAutoFillBackground(true);
    QPalette amber = lblNote->palette();
    amber.setColor(QPalette::Window, WindowLook::OutsideGameRangeBackground);
    amber.setColor(QPalette::WindowText, Qt::black);
    lblNote->setPalette(amber);
    lblNote->hide();
    // One timer, started again by each file noted: the note stays its whole time for the latest.
    m_noteTimer = new QTimer(this);
    m_noteTimer->setObjectName(QStringLiteral("tmrNote"));
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(NoteShownFor);
    connect(m_noteTimer, &QTimer::timeout, lblNote, &QWidget::hide);
    // The client area is the picture's size, whatever height the menu bar takes.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    createActions();
    createMenus();
    setAcceptDrops(true);
    Form_Load();
}

frmMain::~frmMain()
{
    // The editors have no parent, so that each stays open on its own when this window closes.
    for (const QPointer<QWidget> &editor : m_editors)
        delete editor;
}

void frmMain::createActions()
{
    mnuFile_Load = newAction(this, "mnuFile_Load", QStringLiteral("&Load"));
    connect(mnuFile_Load, &QAction::triggered, this, &frmMain::mnuFile_Load_Click);

    mnuFile_Save = newAction(this, "mnuFile_Save", QStringLiteral("&Save"));
    mnuFile_Save->setEnabled(false);
    connect(mnuFile_Save, &QAction::triggered, this, &frmMain::mnuFile_Save_Click);

    mnuFile_Backups = newAction(this, "mnuFile_Backups", QStringLiteral("&Backups..."));
    mnuFile_Backups->setEnabled(false);
    connect(mnuFile_Backups, &QAction::triggered, this, &frmMain::mnuFile_Backups_Click);

    mnuFile_Space01 = newAction(this, "mnuFile_Space01", QString());
    mnuFile_Space01->setSeparator(true);

    mnuFile_Exit = newAction(this, "mnuFile_Exit", QStringLiteral("E&xit"));
    connect(mnuFile_Exit, &QAction::triggered, this, &frmMain::mnuFile_Exit_Click);

    for (std::size_t row = 0; row < Editors.size(); ++row) {
        QAction *action = newAction(this, Editors[row].action, QLatin1String(Editors[row].text));
        connect(action, &QAction::triggered, this, [this, row] { showEditor(row); });
        m_editorActions.push_back(action);
    }

    mnuEditor_Space01 = newAction(this, "mnuEditor_Space01", QString());
    mnuEditor_Space01->setSeparator(true);

    // A checkable action toggles its own mark when chosen; only File > Save writes it.
    using Quindrel::Fields::DownwardStab, Quindrel::Fields::UpwardStab;
    mnuDownwardStab = newAction(this, "mnuDownwardStab",
                                tableText(Quindrel::editableValueOf(DownwardStab.byte, DownwardStab.mask).caption));
    mnuDownwardStab->setCheckable(true);
    mnuUpwardStab = newAction(this, "mnuUpwardStab",
                              tableText(Quindrel::editableValueOf(UpwardStab.byte, UpwardStab.mask).caption));
    mnuUpwardStab->setCheckable(true);

    mnuHelp_Help = newAction(this, "mnuHelp_Help", QStringLiteral("&Help"));
    connect(mnuHelp_Help, &QAction::triggered, this, &frmMain::mnuHelp_Help_Click);
    mnuHelp_About = newAction(this, "mnuHelp_About", QStringLiteral("&About"));
    connect(mnuHelp_About, &QAction::triggered, this, &frmMain::mnuHelp_About_Click);
}

void frmMain::createMenus()
{
    // The menus' popups are windows of their own: they take the windows' font, not the desktop's.
    menuBar()->setFont(WindowLook::windowFont());
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setFont(WindowLook::windowFont());
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addActions({mnuFile_Load, mnuFile_Save, mnuFile_Backups, mnuFile_Space01, mnuFile_Exit});

    mnuFile_Editors = menuBar()->addMenu(QStringLiteral("&Editors"));
    mnuFile_Editors->setObjectName(QStringLiteral("mnuFile_Editors"));
    mnuFile_Editors->setFont(WindowLook::windowFont());
    for (QAction *action : m_editorActions)
        mnuFile_Editors->addAction(action);
    mnuFile_Editors->addActions({mnuEditor_Space01, mnuDownwardStab, mnuUpwardStab});

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->setFont(WindowLook::windowFont());
    mnuHelp->addActions({mnuHelp_Help, mnuHelp_About});
}

void frmMain::Form_Load()
{
    // Nothing can be edited before a save state has been chosen.
    mnuFile_Editors->menuAction()->setEnabled(false);
}

void frmMain::EnableEditing()
{
    mnuFile_Editors->menuAction()->setEnabled(true);
    mnuFile_Save->setEnabled(true);
    mnuFile_Backups->setEnabled(true);
}

bool frmMain::chooseSaveState(const QString &path, QWidget *reportTo)
{
    try {
        Quindrel::SaveStateFile file(path, 0, Quindrel::SaveStateFile::Access::Read,
                                     Quindrel::SaveStateFile::Locate::No);
        if (file.format().hasSlots()) {
            const auto slotList = Quindrel::readBatterySlots(file);
            delete m_chooseSlot;
            m_chooseSlot = new frmChooseSlot(this, path, slotList);
            connect(m_chooseSlot, &frmChooseSlot::slotChosen, this, [this](const QString &chosen, int slot) {
                if (useSaveState(chosen, slot, m_chooseSlot))
                    m_chooseSlot->close();
            });
            m_chooseSlot->show();
            m_chooseSlot->activateWindow();
            return true;
        }
        file.locate(0);
        const FirstLook look = lookAt(file);
        m_reading = m_document.adopt(file);
        showChosen(look);
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(reportTo, error);
        return false;
    }
    return true;
}

void frmMain::openFile(const QString &argument)
{
    const QString path = QFileInfo(argument).absoluteFilePath();
    QTimer::singleShot(0, this, [this, path] { chooseSaveState(path, this); });
}

bool frmMain::useSaveState(const QString &path, int slot, QWidget *reportTo)
{
    FirstLook look;
    try {
        m_reading = m_document.open(path, slot, [&look](Quindrel::SaveStateFile &file) { look = lookAt(file); });
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(reportTo, error);
        return false;
    }
    showChosen(look);
    return true;
}

frmMain::FirstLook frmMain::lookAt(Quindrel::SaveStateFile &file)
{
    FirstLook look{file.readByte(Quindrel::Fields::StabTechniques), Quindrel::looksLikeAnotherGame(file), {},
                   Quindrel::findingsOf(file).size()};
    if (file.format().hasSlots())
        look.playerName = Quindrel::readBatterySlots(file).at(static_cast<std::size_t>(file.slot() - 1)).playerName;
    return look;
}

void frmMain::showOpenFile(const QString &playerName)
{
    // The open file in the title bar, as desktops show a document's name before the program's.
    QString name = QFileInfo(m_document.path()).fileName();
    if (m_document.slot() != 0)
        name += QStringLiteral(", slot %1 (%2)").arg(m_document.slot()).arg(playerName);
    setWindowTitle(QStringLiteral("%1 - %2").arg(name, QLatin1String(ProgramTitle)));
}

void frmMain::showChosen(const FirstLook &look)
{
    EnableEditing();
    showStabMarks(look.stabs);
    showOpenFile(look.playerName);
    QString note;
    if (look.anotherGame)
        note = Quindrel::anotherGameNote(QFileInfo(m_document.path()).fileName());
    else if (look.findings > 0)
        note = QStringLiteral("%1 finding%2: see Editors > Check.").arg(look.findings).arg(look.findings == 1 ? "" : "s");
    lblNote->setVisible(!note.isEmpty());
    if (!note.isEmpty()) {
        if (note != lblNote->text()) {
            lblNote->setText(note);
            lblNote->adjustSize();
            lblNote->move(0, Title->height() - lblNote->height());
        }
        m_noteTimer->start();
    } else {
        m_noteTimer->stop();
    }
    followSaveState();
}

std::vector<EditorWindow *> frmMain::openEditors() const
{
    std::vector<EditorWindow *> open;
    for (const QPointer<QWidget> &window : m_editors) {
        if (auto *editor = qobject_cast<EditorWindow *>(window.data()))
            open.push_back(editor);
    }
    return open;
}

void frmMain::followSaveState()
{
    for (EditorWindow *editor : openEditors())
        editor->followSaveState();
    if (m_backups)
        m_backups->followSaveState();
}

namespace {

// The one local file that a drag carries, or nothing.
QString draggedFile(const QMimeData *mime)
{
    if (!mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().constFirst().isLocalFile())
        return {};
    return mime->urls().constFirst().toLocalFile();
}

// Takes the drag of one local file as a copy, never a move, whatever the source proposes: told
// that its file was moved, a file manager may delete the player's file.
bool takenAsCopy(QDropEvent *event)
{
    if (draggedFile(event->mimeData()).isEmpty() || !event->possibleActions().testFlag(Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    (void)takenAsCopy(event);
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    (void)takenAsCopy(event);
}

void frmMain::dropEvent(QDropEvent *event)
{
    if (!takenAsCopy(event))
        return;
    const QString path = draggedFile(event->mimeData());
    // After the drop has returned, so that the program the file came from is not held up by a
    // question or a refusal.
    QTimer::singleShot(0, this, [this, path] { chooseSaveState(path, this); });
}

void frmMain::showStabMarks(std::uint8_t stabs)
{
    mnuDownwardStab->setChecked((stabs & Quindrel::Fields::DownwardStab.mask) != 0);
    mnuUpwardStab->setChecked((stabs & Quindrel::Fields::UpwardStab.mask) != 0);
}

void frmMain::LoadFile()
{
    try {
        std::uint8_t stabs = 0;
        m_reading = m_document.read(
            [&stabs](Quindrel::SaveStateFile &file) { stabs = file.readByte(Quindrel::Fields::StabTechniques); });
        showStabMarks(stabs);
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(this, error);
    }
}

void frmMain::SaveFile()
{
    // Only the two stab bits change; the story flags beside them stay as the file holds them.
    const int stabs = (mnuDownwardStab->isChecked() ? Quindrel::Fields::DownwardStab.mask : 0) | (mnuUpwardStab->isChecked() ? Quindrel::Fields::UpwardStab.mask : 0);
    const Quindrel::FieldChange change{Quindrel::Fields::StabTechniques, stabs, Quindrel::Fields::StabBits};
    try {
        m_document.write({&change, 1}, &m_reading);
    } catch (const Quindrel::StaleReadingError &error) {
        if (MessageBox::ask(this, error.message() + QStringLiteral("\n\nRead the file again? The stab marks then show "
                                                                   "what the file holds now.")))
            LoadFile();
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(this, error);
    }
}

void frmMain::mnuFile_Load_Click()
{
    if (!m_openDialog) {
        m_openDialog = new frmOpenDialog(this);
        connect(m_openDialog, &frmOpenDialog::fileChosen, this, [this](const QString &path) {
            if (chooseSaveState(path, m_openDialog))
                m_openDialog->close();
        });
        // As it always has, Cancel forgets the open save state.
        connect(m_openDialog, &frmOpenDialog::cancelled, this, [this] {
            m_document.close();
            setWindowTitle(QLatin1String(ProgramTitle));
            lblNote->hide();
            if (m_backups)
                m_backups->followSaveState();
        });
    }
    m_openDialog->show();
    m_openDialog->raise();
    m_openDialog->activateWindow();
}

void frmMain::mnuFile_Save_Click()
{
    SaveFile();
}

void frmMain::mnuFile_Backups_Click()
{
    if (!m_backups) {
        m_backups = new frmBackups(this, m_document);
        // The file is the copy now: every window that shows it reads it again.
        connect(m_backups, &frmBackups::restored, this, [this] {
            LoadFile();
            for (EditorWindow *editor : openEditors())
                (void)editor->loadOrReport(editor);
        });
    }
    m_backups->show();
    m_backups->raise();
    m_backups->activateWindow();
}

void frmMain::mnuFile_Exit_Click()
{
    // Ends at once: no window gets to handle its close first.
    QCoreApplication::exit(0);
}

void frmMain::showEditor(std::size_t row)
{
    QPointer<QWidget> &window = m_editors.at(row);
    if (!window) {
        std::unique_ptr<QWidget> created = Editors.at(row).make(m_document);
        auto *editor = qobject_cast<EditorWindow *>(created.get());
        if (editor && !editor->loadOrReport(this))
            return;
        window = created.release();
        if (editor)
            connect(editor, &EditorWindow::saved, this, &frmMain::showSlotPlayer);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void frmMain::showSlotPlayer()
{
    if (m_document.slot() == 0)
        return;
    try {
        QString playerName;
        (void)m_document.read([&playerName](Quindrel::SaveStateFile &file) {
            playerName = Quindrel::readBatterySlots(file).at(static_cast<std::size_t>(file.slot() - 1)).playerName;
        });
        showOpenFile(playerName);
    } catch (const Quindrel::SaveStateError &) {
        // The Save itself went through; the title keeps the name it had.
    }
}

void frmMain::mnuHelp_Help_Click()
{
    // The emulators and the battery save's endings from the table of formats.
    QStringList endings = Quindrel::batterySaveFormat().fileNamePatterns();
    for (QString &ending : endings)
        ending.remove(0, 1); // "*.sav" ends in ".sav"
    const QString text = QStringLiteral("I did'nt include any help (what I surprise).  This program is simple "
                                        "enough to use.  Be sure to know its for NESticle saves though!"
                                        "\r\n\r\nPlease report any bugs to %1."
                                        "\r\n\r\nQuindrel opens the save states of %2, and the game's own battery "
                                        "save (%3), whichever emulator wrote it.")
                             .arg(QLatin1String(ContactAddress), Quindrel::emulatorNames(),
                                  endings.join(QStringLiteral(", ")));
    MessageBox::show(this, QMessageBox::Information, QStringLiteral("Help"), text);
}

void frmMain::mnuHelp_About_Click()
{
    const QStringList lines{
        QStringLiteral(" Quindrel v.1"),
        QString(),
        QString(),
        QStringLiteral("Quindrel v.1 is"),
        QStringLiteral("a Save State Editor"),
        QStringLiteral("for NESticle Save"),
        QStringLiteral("States.  I coded it"),
        QStringLiteral("in about 2 hours, so"),
        QStringLiteral("if you find any bugs"),
        QStringLiteral("let me know."),
        QString(),
        QLatin1String(ContactAddress),
        QString(),
        QString(),
    };
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("About Quindrel"), text);
}
