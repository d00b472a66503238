#include "app/frmbackups.h"

#include "savestate/document/savestatedocument.h"
#include "widgets/enterkey.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <array>
#include <cstdio>

frmBackups::frmBackups(QWidget *parent, Quindrel::SaveStateDocument &document)
    : QWidget(parent, Qt::Dialog | WindowLook::FixedWindowFlags)
    , m_document(document)
{
    setObjectName(QStringLiteral("frmBackups"));
    setWindowTitle(QStringLiteral("Backups"));
    // Kept while the main window lives, and read anew each time it is shown: the open file, and
    // its copies, may have changed meanwhile.
    WindowLook::setUpFixedWindow(this, QSize(272, 200));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 4, 256, 30);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText); // a file's name is never markup

    lstBackups = new QListWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setGeometry(8, 38, 256, 120);
    lstBackups->setAccessibleName(QStringLiteral("Backups"));
    EnterKey::runOnEnter(lstBackups, [this] { cmdRestore_Click(); });

    cmdRestore = new QPushButton(QStringLiteral("&Restore"), this);
    cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore->setGeometry(104, 166, 76, 25);
    cmdRestore->setAutoDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setGeometry(188, 166, 76, 25);
    cmdClose->setAutoDefault(true);

    connect(lstBackups, &QListWidget::itemDoubleClicked, this, &frmBackups::cmdRestore_Click);
    connect(cmdRestore, &QPushButton::clicked, this, &frmBackups::cmdRestore_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    lstBackups->setFocus();
}

void frmBackups::showEvent(QShowEvent *event)
{
    Form_Load();
    QWidget::showEvent(event);
}

namespace {

// When a copy was made, in the player's time zone: "yyyy-MM-dd HH:mm:ss", written digit by digit
// (a folder may hold thousands of copies); empty for a time that its name could not give.
QString localTime(const QDateTime &utc)
{
    if (!utc.isValid())
        return {};
    const QDateTime local = utc.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", date.year(),
                                     date.month(), date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text.data(), length);
}

} // namespace

QString frmBackups::describe(const Quindrel::Backups::Copy &copy)
{
    return localTime(copy.time) + QStringLiteral("   ") + QLocale().toString(copy.size) + QStringLiteral(" bytes");
}

void frmBackups::followSaveState()
{
    if (m_document.path().isEmpty())
        close();
    else if (isVisible())
        Form_Load();
}

void frmBackups::Form_Load()
{
    m_listedPath = m_document.path();
    const QString name = QFileInfo(m_document.path()).fileName();
    Label1->setText(QStringLiteral("The copies of %1 that Quindrel made before it changed it, newest first:")
                        .arg(Label1->fontMetrics().elidedText(name, Qt::ElideMiddle, 200)));
    Label1->setToolTip(m_document.path());
    lstBackups->clear();
    m_copies = m_document.path().isEmpty() ? QList<Quindrel::Backups::Copy>{}
                                           : Quindrel::Backups::copiesOf(m_document.path());
    QStringList texts;
    texts.reserve(m_copies.size());
    for (const Quindrel::Backups::Copy &copy : m_copies)
        texts.append(describe(copy));
    lstBackups->addItems(texts); // in one go: the list lays itself out once

    if (m_copies.isEmpty()) {
        auto *none = new QListWidgetItem(QStringLiteral("(No copies yet: Quindrel makes one before it first changes the file.)"),
                                         lstBackups);
        none->setFlags(Qt::NoItemFlags);
    } else {
        lstBackups->setCurrentRow(0);
    }
    cmdRestore->setEnabled(!m_copies.isEmpty());
}

void frmBackups::cmdRestore_Click()
{
    const int row = lstBackups->currentRow();
    if (row < 0 || row >= m_copies.size()) {
        MessageBox::warn(this, QStringLiteral("Choose a copy in the list."));
        return;
    }
    // Never a copy of one file put in the place of another.
    if (m_document.path() != m_listedPath) {
        Form_Load();
        return;
    }
    const Quindrel::Backups::Copy &copy = m_copies.at(row);
    const QString when = localTime(copy.time);
    // A battery save's copy holds all three slots, not only the one open.
    const QString allSlots = m_document.slot() == 0
                              ? QString()
                              : QStringLiteral(" It replaces all three slots of the battery save, not only slot %1.")
                                    .arg(m_document.slot());
    if (!MessageBox::ask(this, QStringLiteral("Put the copy of %1 made on %2 back in its place?%3 Quindrel first keeps "
                                              "the file as it is now as a copy too.")
                                   .arg(QFileInfo(m_document.path()).fileName(), when, allSlots)))
        return;
    try {
        m_document.restore(copy.path);
    } catch (const Quindrel::SaveStateError &error) {
        MessageBox::showError(this, error);
        Form_Load();
        return;
    }
    Form_Load();
    emit restored();
}
