#include "app/frmopendialog.h"

#include "app/savefolders.h"
#include "savestate/system/filesystem.h"
#include "savestate/formats/formats.h"
#include "widgets/enterkey.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int FolderDepthRole = Qt::UserRole + 1;
constexpr int FolderPathRole = Qt::UserRole + 2;
constexpr int FolderIndent = 8;

// The place of the drive list that holds path: the longest whose path path starts with.
int driveOf(const QList<SaveFolder> &places, const QString &path)
{
    int best = 0;
    for (int i = 0; i < places.size(); ++i) {
        const QString &place = places.at(i).path;
        const bool holds = path == place || path.startsWith(place.endsWith('/') ? place : place + '/');
        if (holds && place.size() > places.at(best).path.size())
            best = i;
    }
    return best;
}

// The order of both lists: by name whatever the case, then by case.
bool byName(const QString &a, const QString &b)
{
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
}

// Fills list with a row for each name at once, then lets describe finish each row's item; the
// list lays its rows out once, when it is next shown.
void fillList(QListWidget *list, const QStringList &names, const std::function<void(int, QListWidgetItem *)> &describe)
{
    list->addItems(names);
    // The rows are not laid out yet: no view need hear of each row's tool tip and data.
    const QSignalBlocker quiet(list->model());
    for (int row = 0; row < names.size(); ++row)
        describe(row, list->item(row));
}

// Indents each folder by its depth, as a folder tree would.
class FolderDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(index.data(FolderDepthRole).toInt() * FolderIndent, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

} // namespace

frmOpenDialog::frmOpenDialog(QWidget *parent)
    : QWidget(parent, Qt::Dialog | WindowLook::FixedWindowFlags)
{
    setObjectName(QStringLiteral("frmOpenDialog"));
    setWindowTitle(QStringLiteral("Open Zelda 2 Save State"));
    setAttribute(Qt::WA_DeleteOnClose);
    WindowLook::setUpFixedWindow(this, QSize(272, 224));
    // Placed by its own position, the client area's top-left corner on the screen.
    setGeometry(184, 250, 272, 224);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(144, 160, 121, 25);
    // Enter presses the focused button, as on other desktops; neither is a default button.
    OKButton->setAutoDefault(true);

    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(144, 192, 121, 25);
    CancelButton->setAutoDefault(true);

    Drive = new QComboBox(this);
    Drive->setObjectName(QStringLiteral("Drive"));
    Drive->setGeometry(0, 0, 273, 22);
    Drive->setAccessibleName(QStringLiteral("Drive"));

    Dir = new QListWidget(this);
    Dir->setObjectName(QStringLiteral("Dir"));
    Dir->setGeometry(0, 24, 137, 198);
    Dir->setAccessibleName(QStringLiteral("Folders"));
    Dir->setItemDelegate(new FolderDelegate(Dir));

    cFile = new QListWidget(this);
    cFile->setObjectName(QStringLiteral("cFile"));
    cFile->setGeometry(136, 24, 137, 132);
    cFile->setAccessibleName(QStringLiteral("Files"));
    // A long name is cut in its middle, keeping its ending; its tool tip holds all of it.
    for (QListWidget *list : {Dir, cFile}) {
        list->setTextElideMode(Qt::ElideMiddle);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Every row is one line of text (and an icon): thousands of them are laid out at once.
        list->setUniformItemSizes(true);
    }
    EnterKey::runOnEnter(cFile, [this] { OKButton_Click(); });

    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, Drive);
    setTabOrder(Drive, Dir);
    setTabOrder(Dir, cFile);
    OKButton->setFocus();

    Form_Load();

    connect(Drive, &QComboBox::currentIndexChanged, this, &frmOpenDialog::Drive_Change);
    // A double-click or Enter opens a folder, as in a folder tree; a click only selects it.
    connect(Dir, &QListWidget::itemActivated, this,
            [this](const QListWidgetItem *item) { setDirPath(item->data(FolderPathRole).toString()); });
    connect(cFile, &QListWidget::itemDoubleClicked, this, &frmOpenDialog::cFile_DblClick);
    // The row that the arrow keys (or the focus) make current is the one chosen, as in a file
    // dialog: also the only row of a folder, which Down cannot move from.
    connect(cFile, &QListWidget::currentItemChanged, this, [](QListWidgetItem *current) {
        if (current && (current->flags() & Qt::ItemIsSelectable))
            current->setSelected(true);
    });
    connect(OKButton, &QPushButton::clicked, this, &frmOpenDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmOpenDialog::CancelButton_Click);
}

void frmOpenDialog::Form_Load()
{
    // The lists start at the program's working directory; at the home folder if it is gone.
    QString start = QDir::currentPath();
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QList<SaveFolder> places = saveFolders();
    for (const SaveFolder &place : places)
        Drive->addItem(place.label, place.path);
    Drive->setCurrentIndex(driveOf(places, start));
    setDirPath(start);
}

void frmOpenDialog::setDirPath(const QString &path)
{
    m_dirPath = QDir::cleanPath(QDir(path).absolutePath());
    Dir_Change();
}

void frmOpenDialog::Drive_Change()
{
    setDirPath(Drive->currentData().toString());
}

void frmOpenDialog::Dir_Change()
{
    // The folder list: the chain of folders from the root down to the current one, then its
    // subfolders.
    Dir->clear();
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirClosedIcon);

    QStringList chain;
    for (QDir dir(m_dirPath);; ) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    const QDir current(m_dirPath);
    // One reading of the folder for both lists; a name is matched once, against every ending.
    // What the system hides, the lists hide, as a file dialog does.
    QStringList subfolders;
    QStringList names;
    for (Quindrel::FileSystem::FolderEntry &entry : Quindrel::FileSystem::entriesOf(m_dirPath)) {
        if (entry.hidden)
            continue;
        if (entry.kind == Quindrel::FileSystem::File::Kind::Folder)
            subfolders.append(std::move(entry.name));
        else if (entry.kind == Quindrel::FileSystem::File::Kind::Ordinary && Quindrel::isSaveFileName(entry.name))
            names.append(std::move(entry.name));
    }
    std::sort(subfolders.begin(), subfolders.end(), byName);
    std::sort(names.begin(), names.end(), byName);

    QStringList folderNames;
    for (const QString &folder : chain)
        folderNames << (QDir(folder).isRoot() ? QDir::toNativeSeparators(folder) : QDir(folder).dirName());
    folderNames << subfolders;
    fillList(Dir, folderNames, [&](int row, QListWidgetItem *item) {
        const bool inChain = row < chain.size();
        const QString path = inChain ? chain.at(row) : current.filePath(subfolders.at(row - chain.size()));
        item->setIcon(inChain ? openFolder : closedFolder);
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setData(FolderDepthRole, static_cast<int>(std::min<qsizetype>(row, chain.size())));
        item->setData(FolderPathRole, path);
    });
    Dir->setCurrentRow(static_cast<int>(chain.size()) - 1);

    // The file list follows the folder list.
    cFile->clear();
    const QFileInfo folder(m_dirPath);
    if (!folder.isReadable() || !folder.isExecutable()) {
        auto *item = new QListWidgetItem(QStringLiteral("(This folder cannot be read.)"), cFile);
        item->setFlags(Qt::NoItemFlags);
        return;
    }
    fillList(cFile, names, [&](int row, QListWidgetItem *item) { item->setToolTip(names.at(row)); });
}

void frmOpenDialog::cFile_DblClick()
{
    OKButton_Click();
}

void frmOpenDialog::OKButton_Click()
{
    const QList<QListWidgetItem *> selected = cFile->selectedItems();
    if (selected.isEmpty()) {
        MessageBox::warn(this, QStringLiteral("Choose a save state in the list of files."));
        return;
    }
    // QDir joins with one separator, also at a root.
    emit fileChosen(QDir(m_dirPath).filePath(selected.first()->text()));
}

void frmOpenDialog::CancelButton_Click()
{
    emit cancelled();
    close();
}
