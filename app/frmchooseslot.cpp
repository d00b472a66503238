#include "app/frmchooseslot.h"

#include "savestate/game/saveerror.h"
#include "widgets/enterkey.h"
#include "widgets/messagebox.h"
#include "widgets/windowlook.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int SlotRole = Qt::UserRole + 1;

} // namespace

frmChooseSlot::frmChooseSlot(QWidget *parent, const QString &path, const std::array<Quindrel::BatterySlot, 3> &slotList)
    : QWidget(parent, Qt::Dialog | WindowLook::FixedWindowFlags)
    , m_path(path)
{
    setObjectName(QStringLiteral("frmChooseSlot"));
    setWindowTitle(QStringLiteral("Choose a Slot"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(WindowLook::windowFont());
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText); // a file's name is never markup
    // The question wraps, and the window grows to hold all its lines; a name longer than a line
    // is cut in its middle, the whole of it in the tool tip.
    const QString name = QFileInfo(path).fileName();
    Label1->setText(QStringLiteral("%1 keeps three games. Which one do you want to edit?")
                        .arg(Label1->fontMetrics().elidedText(name, Qt::ElideMiddle, 224)));
    Label1->setToolTip(name);
    const int questionHeight = std::max(30, Label1->heightForWidth(224));
    Label1->setGeometry(8, 4, 224, questionHeight);
    const int below = questionHeight - 30; // how much lower than at two lines the rest stands
    WindowLook::setUpFixedWindow(this, QSize(240, 150 + below));

    lstSlots = new QListWidget(this);
    lstSlots->setObjectName(QStringLiteral("lstSlots"));
    lstSlots->setGeometry(8, 38 + below, 224, 70);
    lstSlots->setAccessibleName(QStringLiteral("Slots"));
    for (const Quindrel::BatterySlot &slot : slotList) {
        auto *item = new QListWidgetItem(describe(slot), lstSlots);
        item->setData(SlotRole, slot.number);
        if (slot.marker != Quindrel::ValidSlotMarker)
            item->setToolTip(QStringLiteral("Its marker is %1, not %2: the game would not load this slot.")
                                 .arg(Quindrel::hexByte(slot.marker), Quindrel::hexByte(Quindrel::ValidSlotMarker)));
        if (!slot.usable())
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
    for (int row = 0; row < lstSlots->count(); ++row) {
        if (lstSlots->item(row)->flags() & Qt::ItemIsEnabled) {
            lstSlots->setCurrentRow(row);
            break;
        }
    }
    EnterKey::runOnEnter(lstSlots, [this] { OKButton_Click(); });

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(72, 116 + below, 76, 25);
    OKButton->setAutoDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(156, 116 + below, 76, 25);
    CancelButton->setAutoDefault(true);

    connect(lstSlots, &QListWidget::itemDoubleClicked, this, &frmChooseSlot::OKButton_Click);
    connect(OKButton, &QPushButton::clicked, this, &frmChooseSlot::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);
    lstSlots->setFocus();
}

QString frmChooseSlot::describe(const Quindrel::BatterySlot &slot)
{
    if (slot.marker != Quindrel::ValidSlotMarker)
        return QStringLiteral("Slot %1: not in use").arg(slot.number);
    if (slot.empty)
        return QStringLiteral("Slot %1: empty").arg(slot.number);
    return QStringLiteral("Slot %1: %2").arg(slot.number).arg(slot.playerName);
}

void frmChooseSlot::OKButton_Click()
{
    const QListWidgetItem *item = lstSlots->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) {
        MessageBox::warn(this, QStringLiteral("Choose a slot that holds a game."));
        return;
    }
    emit slotChosen(m_path, item->data(SlotRole).toInt());
}
