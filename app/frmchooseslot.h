#pragma once

// Asks which of the three games of a battery save to edit. It lists the slots with the player's
// name, and marks the empty ones and those the game would not load; OK (Enter, a double-click)
// tells the owner which slot of the file was chosen; the owner closes the window once it has taken
// it. Cancel changes nothing.

#include "savestate/formats/batterysave.h"

#include <QWidget>

#include <array>

class QListWidget;
class QPushButton;

class frmChooseSlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmChooseSlot)

public:
    frmChooseSlot(QWidget *parent, const QString &path, const std::array<Quindrel::BatterySlot, 3> &slotList);

    /// The text that the list shows for a slot.
    [[nodiscard]] static QString describe(const Quindrel::BatterySlot &slot);

signals:
    /// OK chose slot (1 to 3) of the battery save at path.
    void slotChosen(const QString &path, int slot);

private:
    void OKButton_Click();

    QString m_path;
    QListWidget *lstSlots = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
