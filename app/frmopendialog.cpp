#include "app/frmopendialog.h"

#include "app/savefolders.h"
#include "savestate/system/filesystem.h"
#include "savestate/formats/formats.h"
#include "widgets/enterkey.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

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

// Sorts names by name whatever the case, then by case: each name's case is folded once, as
// comparing folded names orders as comparing them case-insensitively does.
void sortByName(QStringList &names)
{
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (QString &name : names)
        keyed.emplace_back(name.toCaseFolded(), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto &[folded, name] : keyed)
        names.append(std::move(name));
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

// The file list's rows: the names, each its own tool tip (a long one is cut in the list); or a
// single row, that can be neither chosen nor selected, that says the folder cannot be read.
class frmOpenDialog::FileListModel final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void showNames(QStringList names)
    {
        beginResetModel();
        m_names = std::move(names);
        m_readable = true;
        endResetModel();
    }

    void showUnreadable()
    {
        beginResetModel();
        m_names = {QStringLiteral("(This folder cannot be read.)")};
        m_readable = false;
        endResetModel();
    }

    [[nodiscard]] int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_names.size());
    }

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size())
            return {};
        if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && m_readable))
            return m_names.at(index.row());
        return {};
    }

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || !m_readable)
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

private:
    QStringList m_names;
    bool m_readable = true;
};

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

    cFile = new QListView(this);
    cFile->setObjectName(QStringLiteral("cFile"));
    cFile->setGeometry(136, 24, 137, 132);
    cFile->setAccessibleName(QStringLiteral("Files"));
    cFile->setSelectionMode(QAbstractItemView::SingleSelection);
    m_files = new FileListModel(cFile);
    cFile->setModel(m_files);
    // A long name is cut in its middle, keeping its ending; its tool tip holds all of it.
    for (QListView *list : std::initializer_list<QListView *>{Dir, cFile}) {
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
    connect(cFile, &QListView::doubleClicked, this, &frmOpenDialog::cFile_DblClick);
    // The row that the arrow keys (or the focus) make current is the one chosen, as in a file
    // dialog: also the only row of a folder, which Down cannot move from.
    connect(cFile->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && (current.flags() & Qt::ItemIsSelectable))
            cFile->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    });
    connect(OKButton, &QPushButton::clicked, this, &frmOpenDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmOpenDialog::CancelButton_Click);
}

void frmOpenDialog::Form_Load()
{
    const QString start = startFolder();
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
    sortByName(subfolders);
    sortByName(names);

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
    const QFileInfo folder(m_dirPath);
    if (!folder.isReadable() || !folder.isExecutable())
        m_files->showUnreadable();
    else
        m_files->showNames(std::move(names));
}

void frmOpenDialog::cFile_DblClick()
{
    OKButton_Click();
}

void frmOpenDialog::OKButton_Click()
{
    const QModelIndexList selected = cFile->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        MessageBox::warn(this, QStringLiteral("Choose a save state in the list of files."));
        return;
    }
    // QDir joins with one separator, also at a root.
    emit fileChosen(QDir(m_dirPath).filePath(selected.first().data().toString()));
}

void frmOpenDialog::CancelButton_Click()
{
    emit cancelled();
    close();
}
