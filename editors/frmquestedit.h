#pragma once

// The quest editor: what the game keeps beside the statistics and items. Lives, the meters'
// points and the continues as numbers; the crystals placed in the six palaces; the quest items
// and New Kasuto's basement, each one bit of a town's story flags; the second quest; and the
// player's name, which the game keeps as eight tiles of its font.

#include "editors/editorwindow.h"

#include <QByteArray>

#include <array>
#include <optional>

class QComboBox;

class frmQuestEdit final : public EditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmQuestEdit)

public:
    explicit frmQuestEdit(Quindrel::SaveStateDocument &document);
    ~frmQuestEdit() override = default;

protected:
    void Form_Load() override;

private:
    void showPalace(std::size_t palace, std::uint8_t byte);
    void showQuest(std::uint8_t byte);
    // Marks the quest while it shows a byte of its own.
    void markQuest();
    void showName(const QByteArray &tiles);
    // The name's tiles for Save; tells the player and returns nothing for a name it refuses.
    [[nodiscard]] std::optional<QByteArray> nameTiles();
    // Marks a number of points above a full meter of the containers last read from the file.
    void markPointsAboveFull(QLineEdit *box, std::size_t row);
    void cmdFill_Click();
    void cmdSave_Click();

    std::vector<TextField> m_fields; // lives, magic and life points, continues
    QPushButton *cmdFill = nullptr;
    QLineEdit *txtName = nullptr;
    QComboBox *cboQuest = nullptr;
    std::vector<EditorCheckBox *> m_palaces;
    std::vector<EditorCheckBox *> m_flags;

    // As read, for the bytes that Save keeps while their controls show them unchanged.
    std::array<std::uint8_t, 6> m_loadedPalaces{};
    QByteArray m_loadedName;
    QString m_loadedNameText;
    bool m_batterySave = false;
    std::uint8_t m_magicContainers = 0;
    std::uint8_t m_heartContainers = 0;
};
