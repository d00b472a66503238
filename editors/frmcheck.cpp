/*
 * Lists what findingsOf() reports about the open save state and writes the chosen finding's
 * changes back. Form_Load() fills m_findings and the list in the same order, so a row number
 * serves as the index of its finding. cmdMend_Click() sends that finding's changes through
 * writeFile() and then loads again, because one mend can alter the other findings. The window
 * never calls noteChanged(), so followSaveState() always rereads it.
 */
#include "editors/frmcheck.h"

#include "widgets/messagebox.h"

#include <QListWidget>
#include <QPushButton>

frmCheck::frmCheck(Quindrel::SaveStateDocument &document)
    : EditorWindow(document, "frmCheck", QStringLiteral("Check"), QSize(500, 280))
{
    lstFindings = new QListWidget(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setGeometry(8, 8, 484, 231);
    // A finding is a sentence or two: each row wraps to the list's width, and the rows' shading
    // alternates, so that one finding's last line does not read as the next one's first.
    lstFindings->setWordWrap(true);
    lstFindings->setAlternatingRowColors(true);
    lstFindings->setSpacing(2);
    lstFindings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstFindings->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel); // rows of three lines and more
    cmdMend = new QPushButton(QStringLiteral("&Mend"), this);
    cmdMend->setObjectName(QStringLiteral("cmdMend"));
    // Under the list's right edge, where the Quest editor has its Save.
    cmdMend->setGeometry(395, 247, 97, 25);
    cmdMend->setAutoDefault(true);
    cmdMend->setToolTip(QStringLiteral("Writes the sure mend of the chosen finding: a level or count clamped into "
                                       "the game's range, the crystals left made 6 less those placed, a palace's "
                                       "byte made its number, a meter filled to full."));
    connect(cmdMend, &QPushButton::clicked, this, &frmCheck::cmdMend_Click);
    connect(lstFindings, &QListWidget::itemActivated, this, &frmCheck::cmdMend_Click);
}

void frmCheck::Form_Load()
{
    // A failed read throws from here, before the list is cleared, so the old rows stay on screen.
    readFile([this](Quindrel::SaveStateFile &file) { m_findings = Quindrel::findingsOf(file); });
    lstFindings->clear();
    for (const Quindrel::Finding &finding : m_findings) {
        auto *row = new QListWidgetItem(finding.rule + QStringLiteral(": ") + finding.message, lstFindings);
        row->setToolTip(QStringLiteral("%1 = %2\n%3").arg(finding.key).arg(finding.value).arg(finding.mend));
    }
    if (m_findings.isEmpty()) {
        auto *none = new QListWidgetItem(QStringLiteral("(No findings: every value is one the game itself makes.)"),
                                         lstFindings);
        // Without flags the row can be neither selected nor activated, so it cannot be taken for a
        // finding.
        none->setFlags(Qt::NoItemFlags);
    } else {
        lstFindings->setCurrentRow(0);
    }
    cmdMend->setEnabled(!m_findings.isEmpty());
}

void frmCheck::cmdMend_Click()
{
    const int row = lstFindings->currentRow();
    // Also covers the placeholder row: m_findings is then empty, so even row 0 is out of range.
    if (row < 0 || row >= m_findings.size()) {
        MessageBox::warn(this, QStringLiteral("Choose a finding in the list."));
        return;
    }
    // A copy, not a reference: writeFile() may reload the window, which replaces m_findings while
    // the span still points into this finding's changes.
    const Quindrel::Finding finding = m_findings.at(row);
    if (!finding.hasMend()) {
        // Without changes to write, the finding's mend text tells the player why or what to do
        // instead.
        MessageBox::warn(this, finding.mend);
        return;
    }
    if (writeFile(std::span(finding.changes.constData(), static_cast<std::size_t>(finding.changes.size()))))
        (void)loadOrReport(this);
}
