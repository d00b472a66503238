#pragma once

// Asks which of the three games of a battery save to edit. It lists the slots with the player's
// name, and marks the empty ones and those the game would not load; OK (Enter, a double-click)
// makes the chosen slot of the file the current save state, Cancel changes nothing.

#include "savestate/batterysave.h"

#include <QWidget>

#include <array>

class QListWidget;
class QPushButton;
class frmMain;

class frmChooseSlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmChooseSlot)

public:
    frmChooseSlot(frmMain &main, const QString &path, const std::array<Quindrel::BatterySlot, 3> &slotList);

    /// The text that the list shows for a slot.
    [[nodiscard]] static QString describe(const Quindrel::BatterySlot &slot);

private:
    void OKButton_Click();

    frmMain &m_main;
    QString m_path;
    QListWidget *lstSlots = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
