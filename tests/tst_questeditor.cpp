// The Quest editor, opened from the main window's Editors menu on real save states: the byte or
// bit that each control shows and writes, the name as the game's tiles, the palaces' crystals, the
// quest, Fill, and the battery save, which keeps no lives or points.

#include "app/frmmain.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

#include <cmath>

using namespace TestSupport;

namespace {

// A NESticle state long enough to hold every quest field (the name ends at 0x27A8).
constexpr qint64 StateSize = 0x2800;

int value(const QCheckBox *box)
{
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
}

QByteArray tiles(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class tst_QuestEditor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<frmMain> m_main;

    [[nodiscard]] bool choose(const QByteArray &bytes)
    {
        return writeFile(m_path, bytes) && m_main->useSaveState(m_path, 0, m_main.get());
    }

    // Opens the Quest editor from the Editors menu with the mouse; nothing when it does not open.
    QWidget *openQuest()
    {
        if (!chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuEditor_Quest"))
            return nullptr;
        return openWindow("frmQuestEdit");
    }

    // Presses Save and returns the texts of the boxes it showed.
    static QStringList save(QWidget *editor)
    {
        QStringList texts;
        for (const ShownBox &box : answeringBoxes([&] { clickSave(editor); }))
            texts << box.title + QStringLiteral(": ") + box.text;
        return texts;
    }

    // The battery save fixture in the folder, slot 1 ("LINK") chosen through the slot window.
    [[nodiscard]] bool chooseBatterySlot1(const QString &path)
    {
        if (!copyFixture("zelda2-three-slots.sav", path) || !m_main->chooseSaveState(path, m_main.get()))
            return false;
        QWidget *chooser = openWindow("frmChooseSlot");
        if (!chooser)
            return false;
        QTest::mouseClick(control<QPushButton>(chooser, "OKButton"), Qt::LeftButton);
        return m_main->document().slot() == 1;
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(showMainWindow(m_main));
    }

    void cleanup()
    {
        const bool closed = closeMainWindow(m_main);
        m_dir.reset();
        QVERIFY(closed);
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // Under Editors after Misc.; caption, size, font, tab order, names for a screen reader, and
    // every caption whole in its control.
    void windowLooks()
    {
        QVERIFY(choose(patternedSaveState(StateSize)));
        auto *menu = m_main->findChild<QMenu *>("mnuFile_Editors");
        QVERIFY(menu);
        QStringList items;
        for (const QAction *action : menu->actions())
            items << action->objectName();
        QCOMPARE(items.indexOf("mnuEditor_Quest"), items.indexOf("mnuEditor_Misc") + 1);
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QCOMPARE(m_main->findChild<QAction *>("mnuEditor_Quest")->text(), QStringLiteral("&Quest"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Quest"));
        QCOMPARE(editor->size(), QSize(385, 225));
        QCOMPARE(editor->minimumSize(), editor->maximumSize());
        QCOMPARE(editor->font().family(), QStringLiteral("Arial"));
        QCOMPARE(editor->font().pointSizeF(), 8.25);
        QCOMPARE(editor->palette().color(QPalette::Window), QColor(212, 208, 199));

        const QStringList tabOrder{"txtLives",    "txtMagicPoints", "txtLifePoints", "cmdFill",     "txtContinues",
                                   "txtName",     "cboQuest",       "chkPalace1",    "chkPalace2",  "chkPalace3",
                                   "chkPalace4",  "chkPalace5",     "chkPalace6",    "chkTrophy",   "chkMirror",
                                   "chkNote",     "chkMedicine",    "chkWater",      "chkChild",    "chkBasement",
                                   "cmdSave"};
        QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("txtName"));
        QWidget *widget = control(editor, "txtLives");
        for (const QString &name : tabOrder) {
            QCOMPARE(widget->objectName(), name);
            do
                widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(widget->objectName(), tabOrder.first());

        const std::vector<std::pair<const char *, const char *>> spoken{
            {"txtLives", "Lives"},      {"txtMagicPoints", "Magic points"}, {"txtLifePoints", "Life points"},
            {"txtContinues", "Continues"}, {"txtName", "Name"},
            {"cmdFill", "Fill Both Meters"}, {"chkPalace4", "Palace 4"},    {"chkNote", "Bagu's Note"},
            {"chkBasement", "Basement open"}, {"cmdSave", "Save"}};
        for (const auto &[name, text] : spoken) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control(editor, name));
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), QLatin1String(text));
        }
        // A combo box is heard by its current text; its label names it.
        QCOMPARE(control(editor, "cboQuest")->accessibleName(), QStringLiteral("Quest"));
        QCOMPARE(control<QLabel>(editor, "Label6")->buddy(), control(editor, "cboQuest"));

        // Each caption fits its control, and each control the window.
        for (const QWidget *child : editor->findChildren<QWidget *>()) {
            if (!child->isVisible() || child->parentWidget() != editor)
                continue;
            QVERIFY2(editor->rect().contains(child->geometry()), qPrintable(child->objectName()));
            int needed = 0;
            if (const auto *label = qobject_cast<const QLabel *>(child))
                needed = label->fontMetrics().horizontalAdvance(label->text());
            else if (const auto *box = qobject_cast<const QCheckBox *>(child))
                needed = box->sizeHint().width();
            else if (const auto *button = qobject_cast<const QPushButton *>(child))
                needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
            QVERIFY2(needed <= child->width(), qPrintable(child->objectName()));
        }
        // The name's widest eight letters and the longest quest are seen whole.
        auto *name = control<QLineEdit>(editor, "txtName");
        QVERIFY(name->fontMetrics().horizontalAdvance("WWWWWWWW") <= name->width() - 8);
        auto *quest = control<QComboBox>(editor, "cboQuest");
        QVERIFY(quest->fontMetrics().horizontalAdvance("Second quest") + 24 <= quest->width());
    }

    // Under a dark desktop palette every caption still reads on the editors' grey (4.5:1 at least),
    // marked ones too: a palace byte of 9, a quest byte of 7.
    void textReadsUnderADarkPalette()
    {
        const QPalette desktop = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        QPalette night;
        for (const auto &[role, colour] : std::vector<std::pair<QPalette::ColorRole, QColor>>{
                 {QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(230, 230, 230)},
                 {QPalette::Base, QColor(30, 30, 30)},    {QPalette::Text, QColor(230, 230, 230)},
                 {QPalette::Button, QColor(60, 60, 64)},  {QPalette::ButtonText, QColor(230, 230, 230)}})
            night.setColor(role, colour);
        QApplication::setPalette(night);
        QVERIFY(choose(withBytes(patternedSaveState(StateSize), {{0x278E, 9}, {0x27A0, 7}})));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QVERIFY(control<QCheckBox>(editor, "chkPalace2")->font().bold());
        QVERIFY(control<QComboBox>(editor, "cboQuest")->font().bold());
        const auto luminance = [](const QColor &colour) {
            const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
        };
        for (const QWidget *widget : editor->findChildren<QWidget *>()) {
            if (qobject_cast<const QLineEdit *>(widget) || widget->parentWidget() != editor)
                continue; // text boxes follow the desktop, text and base alike
            // Buttons and the combo box draw their text as buttons do, the others as the window.
            const bool button = qobject_cast<const QPushButton *>(widget) || qobject_cast<const QComboBox *>(widget);
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                const double text = luminance(widget->palette().color(group, button ? QPalette::ButtonText : QPalette::WindowText));
                const double ground = luminance(widget->palette().color(group, button ? QPalette::Button : QPalette::Window));
                const double ratio = (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(widget->objectName()).arg(ratio)));
            }
        }
    }

    // Each control shows its own byte or bit and writes only that: on a state whose every byte
    // differs from its neighbours, one control changed and Save pressed, the file differs from
    // before in that byte or bit alone (the other controls write back what they show).
    void eachControlWritesOnlyItsByteOrBit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("mask"); // 0 for a text box
        const std::vector<std::tuple<const char *, qint64, int>> rows{
            {"txtLives", 0x2700, 0},        {"txtMagicPoints", 0x2773, 0}, {"txtLifePoints", 0x2774, 0},
            {"txtContinues", 0x279F, 0},    {"chkTrophy", 0x2798, 0x10},   {"chkMirror", 0x2799, 0x01},
            {"chkNote", 0x279A, 0x08},      {"chkMedicine", 0x279A, 0x40}, {"chkWater", 0x279B, 0x01},
            {"chkChild", 0x279C, 0x20},     {"chkBasement", 0x279D, 0x08},
        };
        for (const auto &[name, offset, mask] : rows)
            QTest::newRow(name) << QString::fromLatin1(name) << offset << mask;
    }

    void eachControlWritesOnlyItsByteOrBit()
    {
        QFETCH(QString, name);
        QFETCH(qint64, offset);
        QFETCH(int, mask);
        QByteArray state = patternedSaveState(StateSize);
        if (mask != 0)
            state[offset] = static_cast<char>(0xFF & ~mask); // every other bit of the byte set
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QByteArray expected = state;
        if (mask == 0) {
            QCOMPARE(control<QLineEdit>(editor, qPrintable(name))->text(), QString::number(byteAt(state, offset)));
            QVERIFY(byteAt(state, offset) != 7);
            QVERIFY(typeInto(editor, qPrintable(name), QStringLiteral("7")));
            expected[offset] = 7;
            QCOMPARE(save(editor), QStringList{"Saved Quest: Saved Quest Information"});
            QCOMPARE(readFile(m_path), expected);
            return;
        }
        QCOMPARE(value(control<QCheckBox>(editor, qPrintable(name))), 0);
        clickBox(editor, qPrintable(name));
        expected[offset] = static_cast<char>(0xFF);
        QCOMPARE(save(editor), QStringList{"Saved Quest: Saved Quest Information"});
        QCOMPARE(readFile(m_path), expected);
        // And cleared again: the bit alone goes, whatever the other bits hold.
        clickBox(editor, qPrintable(name));
        expected[offset] = static_cast<char>(0xFF & ~mask);
        save(editor);
        QCOMPARE(readFile(m_path), expected);
    }

    // Two flags of one byte changed in one Save: both changes reach the file.
    void twoBitsOfOneByte()
    {
        QVERIFY(choose(withBytes(patternedSaveState(StateSize), {{0x279A, 0x08}})));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QCOMPARE(value(control<QCheckBox>(editor, "chkNote")), 1);
        QCOMPARE(value(control<QCheckBox>(editor, "chkMedicine")), 0);
        clickBox(editor, "chkNote");
        clickBox(editor, "chkMedicine");
        save(editor);
        QCOMPARE(readFile(m_path), withBytes(patternedSaveState(StateSize), {{0x279A, 0x40}}));
    }

    // A check writes the palace's number, a clear 0; any other byte shows grayed, marked, and is
    // written back while the box stays grayed.
    void palaces_data()
    {
        QTest::addColumn<int>("palace");
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("afterClick"); // the byte written once the box is clicked
        for (int palace = 1; palace <= 6; ++palace) {
            QTest::addRow("palace %d placed", palace) << palace << 0 << 0 << palace;
            QTest::addRow("palace %d cleared", palace) << palace << palace << 1 << 0;
        }
        QTest::newRow("palace 2 holding 1") << 2 << 1 << 2 << 2;
        QTest::newRow("palace 6 holding 255") << 6 << 255 << 2 << 6;
    }

    void palaces()
    {
        QFETCH(int, palace);
        QFETCH(int, byte);
        QFETCH(int, shown);
        QFETCH(int, afterClick);
        const qint64 offset = 0x278D + palace - 1;
        // The other palaces: 0, the palace's number, and bytes of their own.
        const QByteArray state = withBytes(patternedSaveState(StateSize), {{0x278D, 0}, {0x278E, 2}, {0x278F, 0x50},
                                                                           {0x2790, 0}, {0x2791, 5}, {0x2792, 0x51},
                                                                           {offset, quint8(byte)}});
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        const QString boxName = QStringLiteral("chkPalace%1").arg(palace);
        auto *box = control<QCheckBox>(editor, qPrintable(boxName));
        QCOMPARE(value(box), shown);
        const QString meaning = box->toolTip().section('\n', 0, 0);
        QVERIFY(meaning.startsWith(QStringLiteral("The crystal is placed in palace %1; the game stores %1 there.")
                                       .arg(palace)));
        if (shown == 2) {
            QCOMPARE(box->toolTip(), meaning + QStringLiteral("\nThe game stores 0 or the palace's number, %1; this byte "
                                                              "is %2, kept as it is while the box stays grayed.")
                                                   .arg(palace)
                                                   .arg(byte));
            QVERIFY(box->font().bold());
            save(editor);
            QCOMPARE(readFile(m_path), state); // grayed: kept, as are the other palaces' bytes
        }
        clickBox(editor, qPrintable(boxName));
        QCOMPARE(box->toolTip(), meaning);
        QVERIFY(!box->font().bold());
        save(editor);
        QCOMPARE(readFile(m_path), withBytes(state, {{offset, quint8(afterClick)}}));
    }

    void palaceToolTips()
    {
        QVERIFY(choose(patternedSaveState(StateSize)));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        const std::vector<std::pair<const char *, const char *>> items{
            {"chkPalace1", "the Candle is"}, {"chkPalace2", "the Glove is"}, {"chkPalace3", "the Raft is"},
            {"chkPalace4", "the Boots are"}, {"chkPalace5", "the Flute is"}, {"chkPalace6", "the Cross is"}};
        int palace = 1;
        for (const auto &[name, item] : items) {
            QCOMPARE(control(editor, name)->toolTip().section('\n', 0, 0),
                     QStringLiteral("The crystal is placed in palace %1; the game stores %1 there. The palace turns to "
                                    "stone only while %2 held too.")
                         .arg(palace++)
                         .arg(QLatin1String(item)));
        }
        QCOMPARE(control(editor, "chkBasement")->toolTip(),
                 QStringLiteral("New Kasuto's basement is open. The game opens it only when a magic container is "
                                "picked up with 7 or more: raising the containers alone does not.\nOne bit of a "
                                "town's story flags: Save keeps the others as they are."));
        QCOMPARE(control(editor, "txtContinues")->toolTip(),
                 QStringLiteral("Times Start was pressed on the CONTINUE/SAVE screen: 0 to 255, where the game stops "
                                "counting.\nThe file-select screen shows it."));
    }

    // The quest byte: 0, 1 and 2 by their captions; another byte as itself, marked and written
    // back until another quest is chosen.
    void quest_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("afterDown"); // the byte written once Down is pressed on the box
        QTest::newRow("first quest") << 0 << "First quest" << 1;
        QTest::newRow("game beaten") << 1 << "Game beaten" << 2;
        QTest::newRow("second quest") << 2 << "Second quest" << -1;
        QTest::newRow("a byte of its own") << 7 << "7" << -1;
    }

    void quest()
    {
        QFETCH(int, byte);
        QFETCH(QString, shown);
        QFETCH(int, afterDown);
        const QByteArray state = withBytes(patternedSaveState(StateSize), {{0x27A0, quint8(byte)}});
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        auto *quest = control<QComboBox>(editor, "cboQuest");
        QCOMPARE(quest->currentText(), shown);
        const QString meaning = quest->toolTip().section('\n', 0, 0);
        QVERIFY(meaning.startsWith("First quest: 0. Game beaten: 1, set at the ending;"));
        QCOMPARE(quest->font().bold(), byte > 2);
        // A combo box draws its text as a button does: the mark's dark amber is the button's text.
        QCOMPARE(quest->palette().color(QPalette::ButtonText) == QColor(122, 62, 0), byte > 2);
        if (byte > 2)
            QCOMPARE(quest->toolTip(), meaning + "\nThis byte is 7; the game keeps 0, 1 or 2. Save keeps it while it "
                                                 "stays chosen.");
        save(editor);
        QCOMPARE(readFile(m_path), state);

        quest->setFocus();
        QTest::keyClick(quest, byte > 2 ? Qt::Key_Home : Qt::Key_Down);
        if (byte > 2) {
            QCOMPARE(quest->currentText(), QStringLiteral("First quest"));
            QCOMPARE(quest->toolTip(), meaning);
            QVERIFY(!quest->font().bold());
            afterDown = 0;
        }
        save(editor);
        QCOMPARE(readFile(m_path), withBytes(state, {{0x27A0, quint8(afterDown < 0 ? byte : afterDown)}}));
    }

    // The name as the game's tiles: A-Z $DA-$F3, 0-9 $D0-$D9, blank $F4, "-" $F6, "." $CF, padded
    // with blanks; lower case written as upper case; shown as stored after the Save, and decoded
    // when the window opens again.
    void nameRoundTrips_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("shownAgain");
        QTest::newRow("letters") << "LINK" << tiles("E5E2E7E4F4F4F4F4") << "LINK";
        QTest::newRow("A to Z's ends") << "AZAZAZAZ" << tiles("DAF3DAF3DAF3DAF3") << "AZAZAZAZ";
        QTest::newRow("digits") << "01234789" << tiles("D0D1D2D3D4D7D8D9") << "01234789";
        QTest::newRow("blanks inside and in front") << " A  B" << tiles("F4DAF4F4DBF4F4F4") << " A  B";
        QTest::newRow("dash and dot") << "Z-2.A" << tiles("F3F6D2CFDAF4F4F4") << "Z-2.A";
        QTest::newRow("lower case") << "zelda" << tiles("F3DEE5DDDAF4F4F4") << "ZELDA";
        QTest::newRow("empty, in a save state") << "" << tiles("F4F4F4F4F4F4F4F4") << "";
    }

    void nameRoundTrips()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, stored);
        QFETCH(QString, shownAgain);
        const QByteArray state = withBytes(patternedSaveState(StateSize),
                                           {{0x27A1, 0xDB}, {0x27A2, 0xDC}, {0x27A3, 0xF4}, {0x27A4, 0xF4},
                                            {0x27A5, 0xF4}, {0x27A6, 0xF4}, {0x27A7, 0xF4}, {0x27A8, 0xF4}});
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QCOMPARE(control<QLineEdit>(editor, "txtName")->text(), QStringLiteral("BC"));
        if (!typed.isEmpty()) {
            QVERIFY(typeInto(editor, "txtName", typed));
        } else {
            control<QLineEdit>(editor, "txtName")->selectAll();
            QTest::keyClick(control<QLineEdit>(editor, "txtName"), Qt::Key_Delete);
        }
        QCOMPARE(save(editor), QStringList{"Saved Quest: Saved Quest Information"});
        QByteArray expected = state;
        expected.replace(0x27A1, 8, stored);
        QCOMPARE(readFile(m_path), expected);
        QCOMPARE(control<QLineEdit>(editor, "txtName")->text(), shownAgain); // as stored, at once

        QPointer<QWidget> closing(editor);
        editor->close();
        QTRY_VERIFY(closing.isNull());
        editor = openQuest();
        QVERIFY(editor);
        QCOMPARE(control<QLineEdit>(editor, "txtName")->text(), shownAgain);
    }

    // A character that the name grid lacks is refused, named in the message (by its code where it
    // cannot be seen); nothing is written, and the name is focused, its text selected. Only a to z
    // are taken as upper case: a letter that would become one of the grid's is refused too.
    void nameRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted"); // a key press never gives a tab or a NUL
        QTest::addColumn<QString>("named");
        QTest::newRow("exclamation mark") << "LINK!" << false << "\"!\"";
        QTest::newRow("underscore") << "A_B" << false << "\"_\"";
        QTest::newRow("accented letter") << "Zélda" << false << "\"é\"";
        QTest::newRow("question mark") << "?" << false << "\"?\"";
        QTest::newRow("a character beyond 16 bits, whole") << "A\U0001F600" << false << "\"\U0001F600\"";
        QTest::newRow("dotless i, not I") << "L\u0131NK" << false << "\"\u0131\"";
        QTest::newRow("long s, not S") << "\u017fWORD" << false << "\"\u017f\"";
        QTest::newRow("Kelvin sign, not K") << "LIN\u212a" << false << "\"\u212a\"";
        QTest::newRow("U+FFFD, a character like any other") << "A\uFFFD" << false << "\"\uFFFD\"";
        QTest::newRow("no-break space") << "A\u00a0B" << false << "U+00A0, a character that cannot be seen,";
        QTest::newRow("tab, pasted") << "LI\tNK" << true << "U+0009, a character that cannot be seen,";
        QTest::newRow("NUL, pasted") << QStringLiteral("LI") + QChar(0) + QStringLiteral("NK") << true
                                     << "U+0000, a character that cannot be seen,";
    }

    void nameRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, named);
        const QByteArray state = patternedSaveState(StateSize);
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QVERIFY(typeInto(editor, "txtLives", "5")); // not written either
        auto *name = control<QLineEdit>(editor, "txtName");
        name->clear();
        if (pasted) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Typed as a keyboard layout or input method delivers it: a key press with its text.
            for (qsizetype i = 0; i < typed.size(); ++i) {
                const qsizetype length = typed.at(i).isHighSurrogate() ? 2 : 1;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed.mid(i, length));
                QApplication::sendEvent(name, &press);
                i += length - 1;
            }
        }
        QCOMPARE(name->text(), typed);
        control(editor, "cmdSave")->setFocus();
        QCOMPARE(save(editor), QStringList{"Quindrel: Name: " + named
                                           + " is not in the game's name grid, which has the letters A to Z, the "
                                             "digits 0 to 9, the blank, \"-\" and \".\"."});
        QCOMPARE(readFile(m_path), state);
        QCOMPARE(editor->focusWidget(), control<QLineEdit>(editor, "txtName"));
        QCOMPARE(control<QLineEdit>(editor, "txtName")->selectedText(), typed);
    }

    // Tiles that the grid lacks show as "?", marked, and are kept while the name is not typed over.
    void nameWithOtherTiles()
    {
        const QByteArray state = withBytes(patternedSaveState(StateSize),
                                           {{0x27A1, 0xE5}, {0x27A2, 0x00}, {0x27A3, 0xE7}, {0x27A4, 0xFF},
                                            {0x27A5, 0xF4}, {0x27A6, 0xF4}, {0x27A7, 0xF4}, {0x27A8, 0xF4}});
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        auto *name = control<QLineEdit>(editor, "txtName");
        QCOMPARE(name->text(), QStringLiteral("L?N?"));
        QCOMPARE(name->palette().color(QPalette::Base), QColor(255, 214, 102));
        QCOMPARE(name->toolTip().section('\n', 1),
                 QStringLiteral("The name holds tiles that the game's name grid lacks (0x00, 0xFF), shown as \"?\"; "
                                "Save keeps them while the name is not changed."));
        save(editor);
        QCOMPARE(readFile(m_path), state);
        QVERIFY(typeInto(editor, "txtName", "LINK"));
        QCOMPARE(name->palette(), editor->palette());
        save(editor);
        QByteArray expected = state;
        expected.replace(0x27A1, 8, tiles("E5E2E7E4F4F4F4F4"));
        QCOMPARE(readFile(m_path), expected);
    }

    // Fill sets both points to a full meter, containers x 32 - 1 in the game's 8-bit arithmetic,
    // of the containers that the file holds when it is pressed.
    void fill_data()
    {
        QTest::addColumn<int>("magicContainers");
        QTest::addColumn<int>("heartContainers");
        QTest::addColumn<int>("magicPoints");
        QTest::addColumn<int>("lifePoints");
        QTest::newRow("4 and 8") << 4 << 8 << 127 << 255;
        QTest::newRow("5 and 6") << 5 << 6 << 159 << 191;
        QTest::newRow("9 wraps, 0 wraps") << 9 << 0 << 31 << 255;
    }

    void fill()
    {
        QFETCH(int, magicContainers);
        QFETCH(int, heartContainers);
        QFETCH(int, magicPoints);
        QFETCH(int, lifePoints);
        const QByteArray state = withBytes(patternedSaveState(StateSize), {{0x2783, 1}, {0x2784, 1}});
        QVERIFY(choose(state));
        QWidget *quest = openQuest();
        QVERIFY(quest);
        // The containers raised in the Statistics Editor after the Quest editor opened.
        QVERIFY(chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuEditors_Stats"));
        QWidget *stats = openWindow("frmStatEdit");
        QVERIFY(stats);
        QVERIFY(typeInto(stats, "txtCurMagic", QString::number(magicContainers)));
        QVERIFY(typeInto(stats, "txtCurLife", QString::number(heartContainers)));
        QCOMPARE(answeringBoxes([&] { clickSave(stats); }).size(), 1U); // its confirmation

        QTest::mouseClick(control<QPushButton>(quest, "cmdFill"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>(quest, "txtMagicPoints")->text(), QString::number(magicPoints));
        QCOMPARE(control<QLineEdit>(quest, "txtLifePoints")->text(), QString::number(lifePoints));
        QCOMPARE(save(quest), QStringList{"Saved Quest: Saved Quest Information"});
        QCOMPARE(readFile(m_path), withBytes(state, {{0x2783, quint8(magicContainers)}, {0x2784, quint8(heartContainers)},
                                                     {0x2773, quint8(magicPoints)}, {0x2774, quint8(lifePoints)}}));
    }

    // Numbers outside what the game uses are marked, as in the other editors; the points also
    // above a full meter of the containers that the file holds (4 magic, 8 heart containers).
    void numbersOutsideTheGameAreMarked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        const QString outside = "%1 is outside what the game uses: it never sets such a value and may misbehave with it.";
        const QString aboveFull = "%1 is more than a full meter of %2 containers holds (%3): the game never sets such a "
                                  "value and may misbehave with it.";
        QTest::newRow("9 lives") << "txtLives" << "9" << "";
        QTest::newRow("10 lives") << "txtLives" << "10" << outside.arg(10);
        QTest::newRow("255 continues") << "txtContinues" << "255" << "";
        QTest::newRow("300 continues") << "txtContinues" << "300" << outside.arg(300) + " Save stores 255.";
        QTest::newRow("127 magic points, 4 containers") << "txtMagicPoints" << "127" << "";
        QTest::newRow("128 magic points, 4 containers") << "txtMagicPoints" << "128" << aboveFull.arg(128).arg(4).arg(127);
        QTest::newRow("255 life points, 8 containers") << "txtLifePoints" << "255" << "";
        QTest::newRow("256 life points") << "txtLifePoints" << "256" << outside.arg(256) + " Save stores 255.";
    }

    void numbersOutsideTheGameAreMarked()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, why);
        QVERIFY(choose(withBytes(patternedSaveState(StateSize),
                                 {{0x2700, 3}, {0x279F, 0}, {0x2773, 1}, {0x2774, 1}, {0x2783, 4}, {0x2784, 8}})));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        auto *box = control<QLineEdit>(editor, qPrintable(name));
        const QString meaning = box->toolTip();
        QVERIFY(typeInto(editor, qPrintable(name), typed));
        QCOMPARE(box->palette().color(QPalette::Base) == QColor(255, 214, 102), !why.isEmpty());
        QCOMPARE(box->toolTip(), why.isEmpty() ? meaning : meaning + '\n' + why);
        QVERIFY(typeInto(editor, qPrintable(name), "1"));
        QCOMPARE(box->toolTip(), meaning);
        QCOMPARE(box->palette(), editor->palette());
    }

    // The battery save keeps no lives or points: their boxes and Fill are disabled, and say why.
    // The name is the slot's, written into its main copy; the slot window shows it after a Save.
    void batterySave()
    {
        const QString path = m_dir->filePath(QStringLiteral("zelda2.sav"));
        QVERIFY(chooseBatterySlot1(path));
        const QByteArray before = readFile(path);
        QWidget *editor = openQuest();
        QVERIFY(editor);
        const QString afresh = QStringLiteral(": the game starts it afresh when a slot is continued.");
        for (const auto &[name, field] : std::vector<std::pair<const char *, const char *>>{
                 {"txtLives", "Lives"}, {"txtMagicPoints", "Magic points"}, {"txtLifePoints", "Life points"}}) {
            auto *box = control<QLineEdit>(editor, name);
            QVERIFY2(!box->isEnabled(), name);
            QCOMPARE(box->text(), QString());
            QCOMPARE(box->toolTip(), "The game's battery save keeps no " + QLatin1String(field) + afresh);
        }
        QVERIFY(!control(editor, "cmdFill")->isEnabled());
        QCOMPARE(control(editor, "cmdFill")->toolTip(),
                 QStringLiteral("The game's battery save keeps no magic or life points: the game starts them afresh "
                                "when a slot is continued."));
        // Slot 1's main copy at 0x1402 holds 0x10 + k for $0777 + k, its name LINK.
        QCOMPARE(control<QLineEdit>(editor, "txtName")->text(), QStringLiteral("LINK"));
        QCOMPARE(control<QLineEdit>(editor, "txtContinues")->text(), QString::number(0x10 + 0x079F - 0x0777));
        QCOMPARE(value(control<QCheckBox>(editor, "chkPalace1")), 2); // 0x26

        QVERIFY(typeInto(editor, "txtName", "Link-2"));
        QVERIFY(typeInto(editor, "txtContinues", "3"));
        QCOMPARE(save(editor), QStringList{"Saved Quest: Saved Quest Information"});
        QByteArray expected = before;
        expected[0x1402 + 0x079F - 0x0777] = 3;
        expected.replace(0x1402 + 0x2A, 8, tiles("E5E2E7E4F6D2F4F4"));
        QCOMPARE(readFile(path), expected);
        // The main window's title names the slot's player by the new name.
        QCOMPARE(m_main->windowTitle(), QStringLiteral("zelda2.sav, slot 1 (LINK-2) - Quindrel - by Tolvash"));

        QVERIFY(m_main->chooseSaveState(path, m_main.get()));
        QWidget *chooser = openWindow("frmChooseSlot");
        QVERIFY(chooser);
        QCOMPARE(control<QListWidget>(chooser, "lstSlots")->item(0)->text(), QStringLiteral("Slot 1: LINK-2"));
        chooser->close();
    }

    // An unchanged Quest editor reads a save state chosen while it is open: here a battery slot.
    void followsANewlyChosenSaveState()
    {
        QVERIFY(choose(withBytes(patternedSaveState(StateSize), {{0x2700, 3}})));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QCOMPARE(control<QLineEdit>(editor, "txtLives")->text(), QStringLiteral("3"));
        QVERIFY(chooseBatterySlot1(m_dir->filePath(QStringLiteral("zelda2.sav"))));
        QVERIFY(!control(editor, "txtLives")->isEnabled());
        QCOMPARE(control<QLineEdit>(editor, "txtName")->text(), QStringLiteral("LINK"));
    }

    // A name of blanks only would empty the battery save's slot: refused, nothing written.
    void batterySaveRefusesABlankName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing") << "";
        QTest::newRow("eight blanks") << "        ";
    }

    void batterySaveRefusesABlankName()
    {
        QFETCH(QString, typed);
        const QString path = m_dir->filePath(QStringLiteral("zelda2.sav"));
        QVERIFY(chooseBatterySlot1(path));
        const QByteArray before = readFile(path);
        QWidget *editor = openQuest();
        QVERIFY(editor);
        auto *name = control<QLineEdit>(editor, "txtName");
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QTest::keyClicks(name, typed);
        QCOMPARE(save(editor),
                 QStringList{"Quindrel: Name: a name of blanks only makes a slot of the battery save empty in the "
                             "game's eyes, and the game would offer it for a new game. Type at least one letter, digit, "
                             "\"-\" or \".\"."});
        QCOMPARE(readFile(path), before);
        QCOMPARE(editor->focusWidget(), name);
    }

    // A NESticle state cut short after the stab techniques keeps lives, points and palaces only:
    // the rest is disabled, and says why.
    void cutShortState()
    {
        const QByteArray state = patternedSaveState(0x2797);
        QVERIFY(choose(state));
        QWidget *editor = openQuest();
        QVERIFY(editor);
        QVERIFY(control(editor, "txtLives")->isEnabled());
        QVERIFY(control(editor, "chkPalace6")->isEnabled());
        QVERIFY(control(editor, "cmdFill")->isEnabled());
        for (const char *name : {"chkTrophy", "chkBasement", "txtContinues", "cboQuest", "txtName"})
            QVERIFY2(!control(editor, name)->isEnabled(), name);
        QCOMPARE(control(editor, "chkTrophy")->toolTip(),
                 QStringLiteral("This save state is cut short: it ends before the byte of Trophy."));
        QCOMPARE(control(editor, "txtName")->toolTip(),
                 QStringLiteral("This save state is cut short: it ends before the byte of the player's name."));
        QVERIFY(typeInto(editor, "txtLives", "4"));
        QCOMPARE(save(editor), QStringList{"Saved Quest: Saved Quest Information"});
        QCOMPARE(readFile(m_path), withBytes(state, {{0x2700, 4}}));
    }
};

QTEST_MAIN(tst_QuestEditor)
#include "tst_questeditor.moc"
