// The four editors, opened from the main window's Editors menu on real save states: what each
// shows, the bytes that its Save writes, the boxes it shows, and how its window lives and dies.

#include "app/frmmain.h"
#include "savestate/document/quindrel.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStyle>

#include <cmath>
#include <QScopeGuard>


using namespace TestSupport;

namespace {

// Where each field lies in a NESticle save state of Zelda 2 (0x2000 + the game's RAM address).
namespace Offset {
// Experience takes two bytes, 0x2775 and 0x2776, with the high byte first, so tests set it through
// Experience and Experience + 1. The next name therefore starts at 0x2777. By the rule above,
// Weapon Power at 0x2777 is the game's RAM address $0777.
constexpr qint64 Experience = 0x2775, WeaponPower = 0x2777, MaxMagicPower = 0x2778, MaxLife = 0x2779;
// The eight spell bytes lie side by side from Shield to Thunder, and loops in the tests run over
// them as one range. Byte 0x277A, between Max Life and Shield, belongs to none of the four
// editors.
constexpr qint64 Shield = 0x277B, Jump = 0x277C, Life = 0x277D, Fairy = 0x277E, Fire = 0x277F, Reflect = 0x2780,
                 Spell = 0x2781, Thunder = 0x2782;
// These two belong to the statistics editor although they lie apart from its other fields, behind
// the spells. A save of the statistics thus touches two separate stretches of the file, which the
// failed-save tests use.
constexpr qint64 CurrentMagicPower = 0x2783, CurrentLife = 0x2784;
// The order here is that of the file, not of the window: Plunger comes before Cross and Hammer
// before Key, while the window shows Cross before Plunger and Key before Hammer. Loops over the
// items rely on Candle being the first and Key the last of eight adjacent bytes.
constexpr qint64 Candle = 0x2785, Glove = 0x2786, Raft = 0x2787, Boots = 0x2788, Plunger = 0x2789, Cross = 0x278A,
                 Hammer = 0x278B, Key = 0x278C;
// The two bytes of the misc editor. Both are single bytes, so a number above 255 cannot be stored
// in them as typed.
constexpr qint64 Keys = 0x2793, Rupees = 0x2794;
} // namespace Offset

// How a test finds one window: the object name of the menu action that opens it, and the object
// name of the window that then appears. Both are pointers to string literals, so copying the
// struct copies no text.
struct EditorInfo
{
    const char *action;
    const char *window;
};

// Test rows carry the addresses of these four objects, and savedBoxes and several tests tell the
// editors apart by address. They must stay single objects that live as long as the program; a copy
// with the same names would not be recognised.
const EditorInfo ItemEditor{"mnuEditor_Item", "frmItemEdit"};
const EditorInfo MagicEditor{"mnuEditor_Magic", "frmMagicEdit"};
// The action's name has "mnuEditors" in the plural, unlike the other three. The name is looked up
// as it is written, so making it uniform here alone would keep the menu action from being found.
const EditorInfo StatEditor{"mnuEditors_Stats", "frmStatEdit"};
const EditorInfo MiscEditor{"mnuEditor_Misc", "frmMiscEdit"};

// The box that each editor's Save shows once it has written, as "title: text"; Misc shows none.
QStringList savedBoxes(const EditorInfo *editor)
{
    // The comparison is by address, not by name. The strings have the form that titlesAndTexts
    // gives: title "Saved Items!" and text "Saved Item Information" join to "Saved Items!: Saved
    // Item Information".
    if (editor == &ItemEditor)
        return {QStringLiteral("Saved Items!: Saved Item Information")};
    if (editor == &MagicEditor)
        return {QStringLiteral("Saved Magic!: Saved Magic Information")};
    if (editor == &StatEditor)
        return {QStringLiteral("Saved Stats: Saved Statistical Information")};
    // The misc editor, or a pointer that is none of the three above, gives an empty list.
    // Comparing it with the boxes shown then demands that Save showed none at all.
    return {};
}

// The check box value: 0 clear, 1 checked, 2 grayed.
int value(const QCheckBox *box)
{
    // The number tells the three states apart in one comparison, which isChecked() could not do:
    // for a box with three states it is true for grayed as well as for checked.
    return box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0;
}

// Writes the file as another program would, a few seconds after Quindrel read it.
[[nodiscard]] bool rewrittenLater(const QString &path, const QByteArray &bytes)
{
    // The file is written first and then opened again only to set its time, because setFileTime
    // needs an open file. ReadWrite leaves the bytes just written in place, where WriteOnly would
    // empty the file. The time is put 5 seconds ahead so that it differs from the earlier one
    // although the test runs within moments. Any step that fails gives false.
    QFile file(path);
    return writeFile(path, bytes) && file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
}

// Closes an editor as its close box does, and says whether it has then been destroyed.
[[nodiscard]] bool closeEditor(QWidget *editor)
{
    // A null editor counts as a failure, so closeEditor(open(...)) inside a QVERIFY fails cleanly
    // when the editor did not open, without a null pointer being used.
    if (!editor)
        return false;
    // The guard has to exist before close() is called, as the window may be destroyed from then
    // on. A QPointer becomes null by itself when its object is destroyed; a plain pointer would
    // only dangle.
    QPointer<QWidget> closing(editor);
    editor->close();
    // The wait runs the event loop, which a deletion by deleteLater needs in order to take place.
    // It ends as soon as the pointer is null, or gives false after 2 seconds.
    return QTest::qWaitFor([&closing] { return closing.isNull(); }, 2000);
}

} // namespace

// Test data travels in QVariants, so the pointer type has to be known to Qt's meta-type system
// before addColumn and QFETCH can use it. The macro must stand outside any namespace, which is why
// it comes after the anonymous one closes.
Q_DECLARE_METATYPE(const EditorInfo *)

class tst_Editors : public QObject
{
    Q_OBJECT

private:
    // A new folder for each row, so nothing that a row writes, deletes or turns into a folder is
    // seen by the next one. Its destruction removes what it holds.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Where the save state of the current row lies. It is set by init, so it is of use in test
    // functions but not yet in the _data functions, which Qt runs before the first init of their
    // rows.
    QString m_path;
    // The main window of the current row, from which the editors are opened. It is made anew in
    // init and closed in cleanup; tests use it between the two without a null check.
    std::unique_ptr<frmMain> m_main;

    // Chooses a save state holding bytes, as the open dialog's OK does.
    [[nodiscard]] bool choose(const QByteArray &bytes, const QString &path = {})
    {
        // An empty path stands for m_path. A path of its own is passed by the tests that switch
        // from one save state to a second while an editor is open.
        const QString file = path.isEmpty() ? m_path : path;
        if (!writeFile(file, bytes))
            return false;
        // The file is on disk before the main window is told of it, and whatever was there before
        // is overwritten. A test that must keep the bytes on disk as they are calls useSaveState
        // itself.
        return m_main->useSaveState(file, 0, m_main.get());
    }

    // Opens an editor from the Editors menu with the mouse; nothing when it does not open.
    QWidget *open(const EditorInfo &editor)
    {
        // The way goes through the menu rather than straight to the window, so an action that
        // cannot be chosen ends here with a null pointer. If the action was chosen but the window
        // does not appear, the null comes from openWindow. The caller gets a window that it does
        // not own.
        if (!chooseFromMenu(m_main.get(), "mnuFile_Editors", editor.action))
            return nullptr;
        return openWindow(editor.window);
    }

    // Starts from the patterned bytes and replaces only the offsets named, so a field that a test
    // does not mention still holds its pattern byte, not 0. A number of two bytes needs two
    // entries: experience 1000 is {Experience, 0x03} and {Experience + 1, 0xE8}.
    QByteArray saveState(std::initializer_list<std::pair<qint64, quint8>> changes) const
    {
        return withBytes(patternedSaveState(), changes);
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    void init()
    {
        // Folder, path and main window are made in this order because the path is built from the
        // folder. Qt calls init before each row of each test, not once per test function.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(showMainWindow(m_main));
    }

    // Runs also after a failed row, so that the next row starts afresh.
    void cleanup()
    {
        // The result is kept and checked only at the end. A QVERIFY here would return at once on
        // failure and leave the folder and the list of unexpected boxes to the next row.
        const bool closed = closeMainWindow(m_main); // every editor goes with it
        // A folder or a write-protected file that a row left behind goes with its folder.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        // The folder goes only after the windows are closed and the permissions are given back;
        // removing it may fail otherwise, for instance on Windows, where a read-only file cannot
        // be deleted.
        m_dir.reset();
        QVERIFY(closed);
        // Asked for last, so that a box shown while the windows were closing is reported too. A
        // test thus fails for a box that it did not wait for, even if all its own checks passed.
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // The first name in each tab order is also the control that has the focus when the window
    // opens. The order need not follow the screen: Magic starts at Save and climbs from Thunder to
    // Shield, and Statistics has Save before Experience.
    void windowLooks_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::newRow("items") << &ItemEditor << "Items" << QSize(77, 233)
                               << QStringList{"chkCandle", "chkGlove", "chkRaft", "chkBoots", "chkCross",
                                              "chkPlunger", "chkKey", "chkHammer", "cmdSave"};
        QTest::newRow("magic") << &MagicEditor << "Magic" << QSize(76, 232)
                               << QStringList{"cmdSave", "chkThunder", "chkSpell", "chkReflect", "chkFire",
                                              "chkFairy", "chkLife", "chkJump", "chkShield"};
        QTest::newRow("statistics") << &StatEditor << "Statistics Editor" << QSize(146, 309)
                                    << QStringList{"txtWeapon", "txtMagic", "txtLife", "txtCurMagic",
                                                   "txtCurLife", "cmdSave", "txtExp"};
        QTest::newRow("misc") << &MiscEditor << "Misc" << QSize(97, 96)
                              << QStringList{"txtKeys", "txtRupees", "cmdSave"};
    }

    void windowLooks()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(QStringList, tabOrder);
        QVERIFY(choose(patternedSaveState()));
        QWidget *window = open(*editor);
        QVERIFY(window);
        QVERIFY(window);
        // Size, font and focus are read only after the window has really come up, since layout and
        // initial focus may still change until then.
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->size(), clientSize);
        // Equal minimum and maximum sizes are what makes the window impossible to resize. Together
        // with the flags below, which leave out minimize and maximize, the window keeps the client
        // size that the row names.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        // An editor is a top-level window of its own. With the main window as its parent it would
        // be hidden along with it, and closingTheMainWindowLeavesEditorsWorking would fail.
        QCOMPARE(window->parentWidget(), nullptr);
        QCOMPARE(window->font().family(), QStringLiteral("Arial"));
        QCOMPARE(window->font().pointSizeF(), 8.25);
        QCOMPARE(window->palette().color(QPalette::Window), QColor(212, 208, 199));
        auto *save = control<QPushButton>(window, "cmdSave");
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QCOMPARE(save->palette().color(QPalette::Button), QColor(212, 208, 199));

        // This asks the window for its own focus widget, not the application. The answer then does
        // not depend on the desktop having made this window the active one.
        QCOMPARE(window->focusWidget()->objectName(), tabOrder.first());
        // The walk starts at the first name and follows Qt's focus chain, which is a ring that
        // holds every child, labels included. The inner loop skips those with no focus policy. For
        // Misc it passes txtKeys, txtRupees and cmdSave and must then be at txtKeys again, so a
        // focusable control missing from the list would show up as a wrong name.
        QWidget *widget = control(window, qPrintable(tabOrder.first()));
        for (const QString &name : tabOrder) {
            QCOMPARE(widget->objectName(), name);
            do
                widget = widget->nextInFocusChain();
            while (widget->focusPolicy() == Qt::NoFocus);
        }
        QCOMPARE(widget->objectName(), tabOrder.first()); // and round again
    }

    void controlsStandWhereTheyBelong_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        // An empty caption means that the text is not checked here: the text boxes hold values,
        // and the text of Label7 is checked in statEditorNote. The check boxes reach past the edge
        // of their window by design of these numbers: 8 + 105 = 113 in a window 77 wide.
        const std::vector<std::tuple<const EditorInfo *, const char *, const char *, QRect>> rows{
            {&ItemEditor, "chkCandle", "Candle", {8, 8, 105, 17}},
            {&ItemEditor, "chkGlove", "Glove", {8, 32, 105, 17}},
            {&ItemEditor, "chkRaft", "Raft", {8, 56, 105, 17}},
            {&ItemEditor, "chkBoots", "Boots", {8, 80, 105, 17}},
            {&ItemEditor, "chkCross", "Cross", {8, 104, 105, 17}},
            {&ItemEditor, "chkPlunger", "Plunger", {8, 128, 105, 17}},
            {&ItemEditor, "chkKey", "Key", {8, 152, 105, 17}},
            {&ItemEditor, "chkHammer", "Hammer", {8, 176, 105, 17}},
            {&ItemEditor, "cmdSave", "Save", {8, 200, 57, 25}},
            {&MagicEditor, "chkShield", "Shield", {8, 8, 105, 17}},
            {&MagicEditor, "chkJump", "Jump", {8, 32, 105, 17}},
            {&MagicEditor, "chkLife", "Life", {8, 56, 105, 17}},
            {&MagicEditor, "chkFairy", "Fairy", {8, 80, 105, 17}},
            {&MagicEditor, "chkFire", "Fire", {8, 104, 105, 17}},
            {&MagicEditor, "chkReflect", "Reflect", {8, 128, 105, 17}},
            {&MagicEditor, "chkSpell", "Spell", {8, 152, 105, 17}},
            {&MagicEditor, "chkThunder", "Thunder", {8, 176, 105, 17}},
            {&MagicEditor, "cmdSave", "Save", {8, 200, 57, 25}},
            {&StatEditor, "Label1", "Weapon Power:", {8, 8, 89, 17}},
            {&StatEditor, "txtWeapon", "", {104, 8, 33, 17}},
            {&StatEditor, "Label2", "Max Magic Power:", {8, 32, 89, 17}},
            {&StatEditor, "txtMagic", "", {104, 32, 33, 17}},
            {&StatEditor, "Label4", "Current Magi Pwr:", {8, 56, 89, 17}},
            {&StatEditor, "txtCurMagic", "", {104, 56, 33, 17}},
            {&StatEditor, "Label3", "Max Life:", {8, 80, 89, 17}},
            {&StatEditor, "txtLife", "", {104, 80, 33, 17}},
            {&StatEditor, "Label5", "Current Life:", {8, 104, 89, 17}},
            {&StatEditor, "txtCurLife", "", {104, 104, 33, 17}},
            {&StatEditor, "Label6", "Experience:", {8, 136, 89, 17}},
            {&StatEditor, "txtExp", "", {97, 136, 40, 17}}, // wide enough for 65535
            {&StatEditor, "cmdSave", "Save", {40, 160, 97, 25}},
            {&StatEditor, "Label7", "", {8, 192, 129, 113}},
            {&MiscEditor, "Label1", "Keys:", {8, 8, 41, 17}},
            {&MiscEditor, "txtKeys", "", {56, 8, 33, 17}},
            {&MiscEditor, "Label2", "Rupees:", {0, 32, 49, 17}},
            {&MiscEditor, "txtRupees", "", {56, 32, 33, 17}},
            {&MiscEditor, "cmdSave", "Save", {8, 56, 81, 33}},
        };
        // The window name is part of the row's name because control names repeat: each window has
        // a cmdSave, and Statistics and Misc both have a Label1.
        for (const auto &[editor, name, caption, geometry] : rows)
            QTest::addRow("%s %s", editor->window, name) << editor << name << caption << geometry;
    }

    void controlsStandWhereTheyBelong()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QVERIFY(choose(patternedSaveState()));
        const QWidget *window = open(*editor);
        QVERIFY(window);
        const QWidget *widget = control(window, qPrintable(name));
        const auto *label = qobject_cast<const QLabel *>(widget);
        // Only a label with a caption may differ from its row, and only by starting further left.
        // If "Current Magi Pwr:" needed 95 pixels, the label would lie at x = 2 with width 95;
        // moving its left edge by 8 - 2 = 6 gives back x = 8 and width 89.
        if (label && !caption.isEmpty() && widget->x() < geometry.x()) {
            // A caption wider than its label in this font grows it to the left, never elsewhere.
            QCOMPARE(widget->geometry().adjusted(geometry.x() - widget->x(), 0, 0, 0), geometry);
            // The growth must be needed: a label that moved left although its caption fits into
            // the width given is an error.
            QVERIFY(label->fontMetrics().horizontalAdvance(caption) > geometry.width());
        } else {
            // Buttons, check boxes, text boxes and Label7 have no leeway, nor has a label that did
            // not move left. One that moved right or changed its height fails here.
            QCOMPARE(widget->geometry(), geometry);
        }
        // QAbstractButton covers the check boxes as well as Save. Label7, with its empty caption,
        // passes the second test by and is no line edit either, so only its geometry is checked in
        // this function.
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            QCOMPARE(button->text(), caption);
        else if (label && !caption.isEmpty()) {
            QCOMPARE(label->text(), caption);
            QVERIFY(label->alignment() & Qt::AlignRight);
        } else if (const auto *box = qobject_cast<const QLineEdit *>(widget))
            QCOMPARE(box->alignment(), Qt::AlignCenter);
    }

    // Every control against the literal offset that it shows and writes, on a save state whose
    // bytes all differ: a control read from or written to another field's offset shows here.
    void everyControlHasItsOwnOffset_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("kind");
        // The offsets are written out as numbers instead of taken from the Offset names, so a
        // wrong constant there cannot agree with itself here. The kind decides how the state is
        // prepared and what is expected: "item" and "spell" are check boxes, "byte" a number in
        // one byte, "word" a number in two.
        const std::vector<std::tuple<const EditorInfo *, const char *, qint64, const char *>> rows{
            {&ItemEditor, "chkCandle", 0x2785, "item"},     {&ItemEditor, "chkGlove", 0x2786, "item"},
            {&ItemEditor, "chkRaft", 0x2787, "item"},       {&ItemEditor, "chkBoots", 0x2788, "item"},
            {&ItemEditor, "chkPlunger", 0x2789, "item"},    {&ItemEditor, "chkCross", 0x278A, "item"},
            {&ItemEditor, "chkHammer", 0x278B, "item"},     {&ItemEditor, "chkKey", 0x278C, "item"},
            {&MagicEditor, "chkShield", 0x277B, "spell"},   {&MagicEditor, "chkJump", 0x277C, "spell"},
            {&MagicEditor, "chkLife", 0x277D, "spell"},     {&MagicEditor, "chkFairy", 0x277E, "spell"},
            {&MagicEditor, "chkFire", 0x277F, "spell"},     {&MagicEditor, "chkReflect", 0x2780, "spell"},
            {&MagicEditor, "chkSpell", 0x2781, "spell"},    {&MagicEditor, "chkThunder", 0x2782, "spell"},
            {&StatEditor, "txtExp", 0x2775, "word"},        {&StatEditor, "txtWeapon", 0x2777, "byte"},
            {&StatEditor, "txtMagic", 0x2778, "byte"},      {&StatEditor, "txtLife", 0x2779, "byte"},
            {&StatEditor, "txtCurMagic", 0x2783, "byte"},   {&StatEditor, "txtCurLife", 0x2784, "byte"},
            {&MiscEditor, "txtKeys", 0x2793, "byte"},       {&MiscEditor, "txtRupees", 0x2794, "byte"},
        };
        for (const auto &[editor, name, offset, kind] : rows)
            QTest::addRow("%s %s", editor->window, name) << editor << QString::fromLatin1(name) << offset << kind;
    }

    void everyControlHasItsOwnOffset()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, name);
        QFETCH(qint64, offset);
        QFETCH(QString, kind);
        QByteArray state = patternedSaveState();
        // Check boxes: this one checked, the others of its editor clear (spells) or grayed with
        // bytes of their own (items), which a Save writes back as they were.
        const qint64 first = kind == "item" ? 0x2785 : 0x277B;
        if (kind == "item" || kind == "spell") {
            // Items get 0x40 to 0x47, which are neither 0 nor 1 and so show as grayed, each with a
            // value of its own. Spells get 0, since a spell box has no grayed state that would
            // keep an odd byte.
            for (qint64 at = first; at < first + 8; ++at)
                state[at] = static_cast<char>(kind == "item" ? 0x40 + (at - first) : 0);
            // This has to come after the loop, which would overwrite it. For chkRaft at 0x2787 the
            // item bytes are then 40 41 01 43 44 45 46 47, and only the box for the third byte may
            // show as checked.
            state[offset] = 1;
        }
        QVERIFY(choose(state));
        QWidget *window = open(*editor);
        QVERIFY(window);

        // What the file must hold after Save is built from the state that was opened, and the
        // branches below change only the bytes of the one control. The final comparison of whole
        // files thus catches a write to any other place.
        QByteArray expected = state;
        if (kind == "item" || kind == "spell") {
            // Exactly one box may be checked. If two controls had their offsets swapped, the wrong
            // box would be checked here, before anything is saved.
            for (const QCheckBox *box : window->findChildren<QCheckBox *>())
                QCOMPARE(value(box), box->objectName() == name ? 1 : kind == "item" ? 2 : 0);
            if (kind == "item")
                clickBox(window, qPrintable(name)); // checked becomes clear
            // The item goes from 1 to 0 because of the click. The spell is not clicked: Save alone
            // turns its 1 into 8, which is enough to show where the box writes.
            expected[offset] = static_cast<char>(kind == "item" ? 0 : 8);
        } else if (kind == "byte") {
            QCOMPARE(control<QLineEdit>(window, qPrintable(name))->text(), QString::number(byteAt(state, offset)));
            // If the pattern byte happened to be 7 already, typing 7 would change nothing and a
            // Save that wrote elsewhere could go unseen.
            QVERIFY(byteAt(state, offset) != 7);
            QVERIFY(typeInto(window, qPrintable(name), QStringLiteral("7")));
            expected[offset] = 7;
        } else {
            // The high byte comes first in the file, so the number shown is the first byte times
            // 256 plus the second.
            QCOMPARE(control<QLineEdit>(window, qPrintable(name))->text(),
                     QString::number(byteAt(state, offset) * 256 + byteAt(state, offset + 1)));
            QVERIFY(typeInto(window, qPrintable(name), QStringLiteral("4660")));
            // 4660 is 0x1234, a number whose two bytes differ, so writing them in the wrong order
            // would be seen.
            expected[offset] = 0x12;
            expected[offset + 1] = 0x34;
        }
        // Save shows its box while clickSave is still running, so the click is made inside
        // answeringBoxes, which returns the boxes that came up. Only then is the file compared.
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(window); })), savedBoxes(editor));
        QCOMPARE(readFile(m_path), expected);
    }

    // A grayed box goes to checked on the first click and then only between checked and clear.
    void grayedBoxNeverComesBack()
    {
        // Byte 2 is neither 0 nor 1, which is what makes an item box open as grayed.
        QVERIFY(choose(saveState({{Offset::Raft, 2}})));
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        QCOMPARE(value(control<QCheckBox>(editor, "chkRaft")), 2);
        // A plain Qt box with three states would come round to grayed again. This list would then
        // fail at a later click even though the first one went right.
        for (const int expected : {1, 0, 1, 0}) {
            clickBox(editor, "chkRaft");
            QCOMPARE(value(control<QCheckBox>(editor, "chkRaft")), expected);
        }
        // QApplication::focusWidget() names a widget only in the active window. Without the wait
        // the key presses below could go to another widget or to none.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        control<QCheckBox>(editor, "chkRaft")->setFocus();
        QCOMPARE(QApplication::focusWidget(), control<QCheckBox>(editor, "chkRaft"));
        // The clicks above left the box clear, so the first press of Space checks it. The keyboard
        // has to follow the same rule as the mouse and never bring the grayed state back.
        for (const int expected : {1, 0, 1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCOMPARE(value(control<QCheckBox>(editor, "chkRaft")), expected);
        }
    }

    // Enter on the focused Save button presses it; Enter elsewhere presses nothing.
    void enterPressesTheFocusedSave()
    {
        QVERIFY(choose(saveState({{Offset::Keys, 3}})));
        QWidget *editor = open(MiscEditor);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QVERIFY(typeInto(editor, "txtKeys", QStringLiteral("5")));
        // The key goes to the text box that was just typed into. A default button would be pressed
        // by it and write 5, so the 3 still in the file shows that Save is not one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(byteAt(readFile(m_path), Offset::Keys), quint8(3));
        // Moving the focus is the only difference between the two key presses. The misc editor
        // confirms nothing, so no box has to be answered here.
        control<QPushButton>(editor, "cmdSave")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(byteAt(readFile(m_path), Offset::Keys), quint8(5));
    }

    void toolTipsSayWhatTheGameKeeps_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        // Tips belong to what the byte means, not to the caption: chkPlunger says "The Flute."
        // Where two sentences matter, as for txtRupees, they stand on separate lines.
        const std::vector<std::tuple<const EditorInfo *, const char *, const char *>> rows{
            {&ItemEditor, "chkCandle", "The Candle."},
            {&ItemEditor, "chkGlove", "The Glove."},
            {&ItemEditor, "chkRaft", "The Raft."},
            {&ItemEditor, "chkBoots", "The Boots."},
            {&ItemEditor, "chkCross", "The Cross."},
            {&ItemEditor, "chkPlunger", "The Flute."},
            {&ItemEditor, "chkKey", "The Magic Key."},
            {&ItemEditor, "chkHammer", "The Hammer."},
            {&MagicEditor, "chkShield", "The spell Shield."},
            {&MagicEditor, "chkJump", "The spell Jump."},
            {&MagicEditor, "chkLife", "The spell Life."},
            {&MagicEditor, "chkFairy", "The spell Fairy."},
            {&MagicEditor, "chkFire", "The spell Fire."},
            {&MagicEditor, "chkReflect", "The spell Reflect."},
            {&MagicEditor, "chkSpell", "The spell Spell."},
            {&MagicEditor, "chkThunder", "The spell Thunder."},
            {&StatEditor, "txtWeapon", "Attack level: 1 to 8 in the game."},
            {&StatEditor, "txtMagic", "Magic level: 1 to 8 in the game."},
            {&StatEditor, "txtLife", "Life level: 1 to 8 in the game."},
            {&StatEditor, "txtCurMagic",
             "Magic containers: 4 to 8 in the game; a full magic meter holds containers x 32 - 1."},
            {&StatEditor, "txtCurLife",
             "Heart containers: 4 to 8 in the game; a full life meter holds containers x 32 - 1."},
            {&StatEditor, "txtExp", "Experience points: 0 to 65535; a level-up subtracts its cost from them."},
            {&MiscEditor, "txtKeys", "Small keys: 0 to 9 in the game."},
            {&MiscEditor, "txtRupees", "Editing this value higher than it already is can cause the game to crash.\n"
                                       "Crystals still to be placed in palaces: 0 to 6."},
        };
        for (const auto &[editor, name, tip] : rows)
            QTest::addRow("%s %s", editor->window, name) << editor << QString::fromLatin1(name) << QString::fromLatin1(tip);
    }

    void toolTipsSayWhatTheGameKeeps()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, name);
        QFETCH(QString, tip);
        // Every value inside the game's ranges: no box is marked.
        QByteArray state = saveState({{Offset::Experience, 0}, {Offset::Experience + 1, 0}, {Offset::WeaponPower, 1},
                                      {Offset::MaxMagicPower, 8}, {Offset::MaxLife, 4}, {Offset::CurrentMagicPower, 4},
                                      {Offset::CurrentLife, 8}, {Offset::Keys, 0}, {Offset::Rupees, 6}});
        // The three bytes that leave a spell unmarked are 0, 1 and 8, and the remainder by 3 deals
        // them out in turn. Shield at 0x277B is 10107, with remainder 0, so it gets 0, Jump gets
        // 1, Life gets 8, and so on to Thunder with 1.
        for (qint64 offset = Offset::Shield; offset <= Offset::Thunder; ++offset)
            state[offset] = static_cast<char>(offset % 3 == 0 ? 0 : offset % 3 == 1 ? 1 : 8);
        // Items are unmarked only with 0 or 1. Candle at 0x2785 is odd and gets 1, Glove gets 0,
        // and so they alternate up to Key.
        for (qint64 offset = Offset::Candle; offset <= Offset::Key; ++offset)
            state[offset] = static_cast<char>(offset % 2);
        QVERIFY(choose(state));
        QWidget *window = open(*editor);
        QVERIFY(window);
        const QWidget *box = control(window, qPrintable(name));
        // The tip must match to the end, so a warning added after the meaning would fail. Palette
        // and font are compared with those of the window because a mark also shows in them.
        QCOMPARE(box->toolTip(), tip);
        QCOMPARE(box->palette(), window->palette());
        QCOMPARE(box->font(), window->font());
    }

    // A number the game does not use is marked and explained while the box holds it; Save still
    // stores it as ever.
    void numbersOutsideTheGameAreMarked_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        // The pattern is filled in per row with the number as the tip repeats it. An empty reason
        // in a row means that the value must not be marked.
        const QString outside = QStringLiteral("%1 is outside what the game uses: it never sets such a value and may "
                                               "misbehave with it.");
        QTest::newRow("level 0") << &StatEditor << "txtWeapon" << "0" << outside.arg("0");
        QTest::newRow("level 1") << &StatEditor << "txtWeapon" << "1" << "";
        QTest::newRow("level 8") << &StatEditor << "txtLife" << "8" << "";
        // The range is checked on the rounded number: 8.4 counts as 8, which is the highest level
        // allowed, although the text itself is above it.
        QTest::newRow("level 8.4 rounds to 8") << &StatEditor << "txtMagic" << "8.4" << "";
        QTest::newRow("level 9") << &StatEditor << "txtMagic" << "9" << outside.arg("9");
        // 300 is wrong in two ways: the game never uses it, and it does not fit into a byte. The
        // tip therefore has a second sentence that names what Save will store. For Experience,
        // which has two bytes, that limit is 65535.
        QTest::newRow("level 300") << &StatEditor << "txtWeapon" << "300" << outside.arg("300") + " Save stores 255.";
        QTest::newRow("3 hearts") << &StatEditor << "txtCurLife" << "3" << outside.arg("3");
        QTest::newRow("4 hearts") << &StatEditor << "txtCurLife" << "4" << "";
        QTest::newRow("9 magic containers") << &StatEditor << "txtCurMagic" << "9" << outside.arg("9");
        QTest::newRow("experience 65535") << &StatEditor << "txtExp" << "65535" << "";
        QTest::newRow("experience 70000") << &StatEditor << "txtExp" << "70000"
                                          << outside.arg("70000") + " Save stores 65535.";
        QTest::newRow("9 keys") << &MiscEditor << "txtKeys" << "9" << "";
        // The spaces around the number are ignored: the tip speaks of 10, not of " 10 ".
        QTest::newRow("10 keys") << &MiscEditor << "txtKeys" << " 10 " << outside.arg("10");
        QTest::newRow("6 crystals") << &MiscEditor << "txtRupees" << "6" << "";
        QTest::newRow("7 crystals") << &MiscEditor << "txtRupees" << "7" << outside.arg("7");
        // Text that is no number gets no mark while typing. It is refused when Save is pressed, as
        // refusedTextWritesNothing shows.
        QTest::newRow("not a number") << &MiscEditor << "txtRupees" << "abc" << "";
    }

    void numbersOutsideTheGameAreMarked()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, why);
        // Every box starts with a number inside its range, so the tip read below is the bare
        // meaning and the colours are those of an unmarked box.
        QVERIFY(choose(saveState({{Offset::WeaponPower, 2}, {Offset::MaxMagicPower, 2}, {Offset::MaxLife, 2},
                                  {Offset::CurrentMagicPower, 5}, {Offset::CurrentLife, 5}, {Offset::Keys, 1},
                                  {Offset::Rupees, 1}})));
        QWidget *window = open(*editor);
        QVERIFY(window);
        auto *box = control<QLineEdit>(window, qPrintable(name));
        // Kept before anything is typed, because a mark adds its reason to this same tip on a new
        // line.
        const QString meaning = box->toolTip();
        QCOMPARE(box->palette().color(QPalette::Base), window->palette().color(QPalette::Base));

        QVERIFY(typeInto(window, qPrintable(name), typed));
        QCOMPARE(box->toolTip(), why.isEmpty() ? meaning : meaning + '\n' + why);
        QCOMPARE(box->palette().color(QPalette::Base),
                 why.isEmpty() ? window->palette().color(QPalette::Base) : QColor(255, 214, 102));
        // The marked background is a fixed light colour, so the text is fixed to black with it.
        // Text in the desktop's own colour could be light as well and vanish on it.
        QCOMPARE(box->palette().color(QPalette::Text), why.isEmpty() ? window->palette().color(QPalette::Text) : QColor(Qt::black));

        // Back inside the range, the mark goes.
        QVERIFY(typeInto(window, qPrintable(name), QStringLiteral("5")));
        // The 5 typed above lies inside every range used here: levels 1 to 8, containers 4 to 8,
        // keys 0 to 9, crystals 0 to 6 and experience 0 to 65535. One number therefore serves all
        // rows.
        QCOMPARE(box->toolTip(), meaning);
        QCOMPARE(box->palette(), window->palette());
    }

    // An item or spell byte that the game would not write is marked until the box is clicked.
    void unusualBytesAreMarked_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("why");
        // The two reasons differ because the two editors save differently. An unusual item byte is
        // kept while its box stays grayed; an unusual spell byte is shown as checked and becomes 8
        // at Save even if nobody clicks it.
        const QString item = QStringLiteral("The game writes 1 for an item it gives and takes any byte but 0 as held; "
                                            "this byte is %1, kept as it is while the box stays grayed.");
        const QString spell = QStringLiteral("The game writes 1 for a learnt spell and takes any byte but 0 as learnt; "
                                             "this byte is %1. Save writes 8 for a checked spell.");
        QTest::newRow("item 1") << &ItemEditor << "chkCross" << Offset::Cross << 1 << "";
        QTest::newRow("item 2") << &ItemEditor << "chkCross" << Offset::Cross << 2 << item.arg(2);
        QTest::newRow("item 255") << &ItemEditor << "chkKey" << Offset::Key << 255 << item.arg(255);
        QTest::newRow("spell 1") << &MagicEditor << "chkFire" << Offset::Fire << 1 << "";
        QTest::newRow("spell 8, as Quindrel writes it") << &MagicEditor << "chkFire" << Offset::Fire << 8 << "";
        QTest::newRow("spell 2") << &MagicEditor << "chkFire" << Offset::Fire << 2 << spell.arg(2);
        QTest::newRow("spell 9") << &MagicEditor << "chkSpell" << Offset::Spell << 9 << spell.arg(9);
    }

    void unusualBytesAreMarked()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, name);
        QFETCH(qint64, offset);
        QFETCH(int, byte);
        QFETCH(QString, why);
        QVERIFY(choose(saveState({{offset, quint8(byte)}})));
        QWidget *window = open(*editor);
        QVERIFY(window);
        auto *box = control<QCheckBox>(window, qPrintable(name));
        // The mark is there from the moment the window opens, so the tip may already have two
        // lines. The first line is the meaning; the tip must then be either this line alone or
        // this line with the reason after it.
        const QString meaning = box->toolTip().section('\n', 0, 0);
        QCOMPARE(box->toolTip(), why.isEmpty() ? meaning : meaning + '\n' + why);
        QCOMPARE(box->palette().color(QPalette::WindowText),
                 why.isEmpty() ? window->palette().color(QPalette::WindowText) : QColor(122, 62, 0));
        // Bold type marks the box besides the colour, so the mark does not rest on colour alone.
        QCOMPARE(box->font().bold(), !why.isEmpty());

        // One click settles either kind: a grayed item becomes checked and a checked spell becomes
        // clear. What Save would write no longer depends on the odd byte, so tip, colour and bold
        // type all go back.
        clickBox(window, qPrintable(name));
        QCOMPARE(box->toolTip(), meaning);
        QCOMPARE(box->palette(), window->palette());
        QVERIFY(!box->font().bold());
    }

    // The editors edit the chosen slot of a battery save; it keeps no Experience.
    void batterySaveSlotInTheEditors()
    {
        const QString path = m_dir->filePath(QStringLiteral("zelda2.sav"));
        QVERIFY(copyFixture("zelda2-three-slots.sav", path));
        // Unlike choose, this goes through the step that asks for a slot. It returns with the
        // chooser still to be answered, so the next line can look the window up.
        QVERIFY(m_main->chooseSaveState(path, m_main.get()));
        QWidget *chooser = openWindow("frmChooseSlot");
        QVERIFY(chooser);
        QTest::mouseClick(control<QPushButton>(chooser, "OKButton"), Qt::LeftButton); // slot 1, the first
        QCOMPARE(m_main->document().slot(), 1);
        // Read after the slot was chosen, and used as the base for the expected bytes of both
        // saves below.
        const QByteArray before = readFile(path);

        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        auto *experience = control<QLineEdit>(editor, "txtExp");
        // Experience is both disabled and empty. A 0 in the box would look like a value that was
        // read from the file.
        QVERIFY(!experience->isEnabled());
        QCOMPARE(experience->text(), QString());
        QCOMPARE(experience->toolTip(), QStringLiteral("The game's battery save keeps no Experience: the game starts it "
                                                       "afresh when a slot is continued."));
        // Slot 1's main copy at 0x1402 holds 0x10 + k for RAM $0777 + k.
        QCOMPARE(control<QLineEdit>(editor, "txtWeapon")->text(), QStringLiteral("16"));
        // Current Life is RAM $0784, which is 13 bytes after $0777, so the byte is 0x10 + 13 = 29.
        // The same distance is 0x2784 - 0x2777 in a NESticle state, but here it is counted from
        // the slot's own start.
        QCOMPARE(control<QLineEdit>(editor, "txtCurLife")->text(), QString::number(0x10 + 0x0784 - 0x0777));
        QVERIFY(typeInto(editor, "txtWeapon", QStringLiteral("5")));
        const auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].title, QStringLiteral("Saved Stats"));
        QByteArray expected = before;
        // Only this one byte may differ in the whole file. The other slots, and whatever else the
        // battery save holds, must come out as they were.
        expected[0x1402] = 5;
        QCOMPARE(readFile(path), expected);

        QWidget *items = open(ItemEditor);
        QVERIFY(items);
        clickBox(items, "chkCross"); // $078A: byte 0x23, grayed; clicked, 1
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(items); })), savedBoxes(&ItemEditor));
        // $078A is 0x13 after $0777, which puts Cross at 0x1415. The change made by the statistics
        // editor stays in the expected bytes, so the item editor must not undo it.
        expected[0x1402 + 0x078A - 0x0777] = 1;
        QCOMPARE(readFile(path), expected);
    }

    // Typed text reaches a message box as it is: never as markup that Qt would lay out, load or
    // follow (an <img> of /dev/zero would read it into memory for good).
    void hostileTextIsShownAsItIs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("picture of /dev/zero") << "<img src=/dev/zero>" << "\"<img src=/dev/zero>\"";
        QTest::newRow("heading") << "<h1>9</h1>" << "\"<h1>9</h1>\"";
        // Long text is shortened in the message: these 25 characters are quoted as the first 24
        // and an ellipsis. The rows with 24 characters or fewer are quoted whole.
        QTest::newRow("link") << "<a href=file:///etc>x</a>" << QString::fromUtf8("\"<a href=file:///etc>x</a\u2026\"");
        QTest::newRow("entity") << "&lt;&#65;" << "\"&lt;&#65;\"";
    }

    void hostileTextIsShownAsItIs()
    {
        QFETCH(QString, typed);
        QFETCH(QString, quoted);
        QVERIFY(choose(patternedSaveState()));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        QVERIFY(typeInto(editor, "txtWeapon", typed));
        const auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        // The message must contain the typed text letter for letter. "&lt;" has to stay four
        // characters and not turn into a "<".
        QCOMPARE(boxes[0].text, "Weapon Power: " + quoted + " is not a number; enter a number from 0 to 255.");
        // Qt guesses the format of a message box unless told otherwise, and text with tags in it
        // would be taken for rich text. A fixed plain format rules that out whatever was typed.
        QCOMPARE(boxes[0].format, Qt::PlainText);
        QCOMPARE(readFile(m_path), before);
    }

    // Under a file-size limit below the field (ulimit -f 4), the save fails with a message: the
    // limit's signal does not end the program.
    void fileSizeLimitFailsTheSave()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: Windows has no file-size limit (ulimit -f).");
#else
        QVERIFY(choose(patternedSaveState()));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(MiscEditor);
        QVERIFY(editor);
        clickSave(editor); // the copy of the file is made at the first save of a run, before the limit
        QVERIFY(typeInto(editor, "txtKeys", QStringLiteral("5")));
        std::vector<ShownBox> boxes;
        // The boxes are collected in a variable outside, since the inner call runs within the
        // limit and its result would otherwise be lost. The limit of 4096 bytes lies far below
        // Keys at 0x2793, which is 10131, so the first write already fails.
        QVERIFY(underFileSizeLimit(4096, [&] { boxes = answeringBoxes([&] { clickSave(editor); }); }));
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, "Cannot write to the save state " + QDir::toNativeSeparators(m_path)
                                    + ":\nIt lies beyond the largest file this system lets Quindrel write (see ulimit -f).");
        // The failed write must not have changed or shortened the file, and the 5 that was typed
        // must not be in it.
        QCOMPARE(readFile(m_path), before);
#endif
    }

    // The editors' grey is fixed, so is every colour of their text: under a light and a dark
    // desktop palette alike, each caption, check box, button and note reads at 4.5:1 at least,
    // enabled or not; a marked box too.
    void textReadsUnderAnyPalette_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<bool>("dark");
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor}) {
            QTest::addRow("%s, light", editor->window) << editor << false;
            QTest::addRow("%s, dark", editor->window) << editor << true;
        }
    }

    void textReadsUnderAnyPalette()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(bool, dark);
        const QPalette desktop = QApplication::palette();
        // A QVERIFY that fails returns from the function at once. The guard puts the desktop's
        // palette back on that way out too; otherwise the dark palette would stay for the rows
        // that follow.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
        if (dark) {
            // The dark palette is set for the whole application before the editor is opened. The
            // editor thus meets it while it is being built, as it would on a dark desktop.
            QPalette night;
            for (const auto &[role, colour] : std::vector<std::pair<QPalette::ColorRole, QColor>>{
                     {QPalette::Window, QColor(45, 45, 48)}, {QPalette::WindowText, QColor(230, 230, 230)},
                     {QPalette::Base, QColor(30, 30, 30)},    {QPalette::Text, QColor(230, 230, 230)},
                     {QPalette::Button, QColor(60, 60, 64)},  {QPalette::ButtonText, QColor(230, 230, 230)}})
                night.setColor(role, colour);
            QApplication::setPalette(night);
        }
        // An item byte of 5 and a level of 9 are marked.
        QVERIFY(choose(saveState({{Offset::Candle, 5}, {Offset::WeaponPower, 9}})));
        QWidget *window = open(*editor);
        QVERIFY(window);
        // Relative luminance as WCAG defines it: each channel is first made linear and the three
        // are then weighted, green most and blue least. Black gives 0 and white gives 1.
        const auto luminance = [](const QColor &colour) {
            const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
        };
        // The lighter colour is always divided by the darker, so the order of the arguments does
        // not matter. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there
        // is.
        const auto contrast = [&](const QColor &a, const QColor &b) {
            const double la = luminance(a);
            const double lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Unmarked text boxes are passed over, as both of their colours come from the desktop.
            // In a marked one the background is fixed, so its text is measured: black on this
            // yellow comes to about 15:1.
            if (qobject_cast<QLineEdit *>(widget)) {
                if (widget->palette().color(QPalette::Base) == QColor(255, 214, 102)) // marked: fixed too
                    QVERIFY(contrast(widget->palette().color(QPalette::Text), QColor(255, 214, 102)) >= 4.5);
                continue; // text boxes follow the desktop, text and base alike
            }
            // A push button draws its text in ButtonText on Button, the captions and check boxes
            // in WindowText on Window. Measuring a button by the other pair would test colours
            // that it does not use.
            const bool button = qobject_cast<QPushButton *>(widget) != nullptr;
            // Qt keeps separate colours for disabled widgets and usually pales their text, so the
            // same widget can pass in one group and fail in the other.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled}) {
                const QColor text = widget->palette().color(group, button ? QPalette::ButtonText : QPalette::WindowText);
                const QColor ground = widget->palette().color(group, button ? QPalette::Button : QPalette::Window);
                const double ratio = contrast(text, ground);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1, %2: %3 on %4 is %5:1")
                                                      .arg(widget->objectName())
                                                      .arg(group == QPalette::Active ? "enabled" : "disabled")
                                                      .arg(text.name(), ground.name())
                                                      .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // What a player needs to read it all: every text box holds its largest number whole; a screen
    // reader hears each box by its caption and each editor as a window; a refused box gets the
    // focus back with its text selected.
    void readableAndNamed()
    {
        // 0xFF in both bytes gives 65535, the longest number that the Experience box has to hold.
        QVERIFY(choose(saveState({{Offset::Experience, 0xFF}, {Offset::Experience + 1, 0xFF}})));
        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        for (const QLineEdit *box : editor->findChildren<QLineEdit *>()) {
            // The room for text is the width less the frame and the margin on both sides. With a
            // frame of 2, a box 33 wide leaves 33 - 4 - 4 = 25 pixels for "255".
            const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            const int room = box->width() - 2 * frame - 4; // QLineEdit's own margin of 2 each side
            const QString largest = box->objectName() == "txtExp" ? "65535" : "255";
            QVERIFY2(box->fontMetrics().horizontalAdvance(largest) <= room, qPrintable(box->objectName()));
        }
        QCOMPARE(control<QLineEdit>(editor, "txtExp")->text(), QStringLiteral("65535"));

        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(editor);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Statistics Editor"));
        const std::vector<std::pair<const char *, const char *>> names{
            {"txtWeapon", "Weapon Power"},         {"txtMagic", "Max Magic Power"}, {"txtLife", "Max Life"},
            {"txtCurMagic", "Current Magi Pwr"}, {"txtCurLife", "Current Life"},  {"txtExp", "Experience"},
            {"cmdSave", "Save"}};
        // The local variable hides the helper function of the same name, hence the qualified
        // TestSupport::control. The spoken names are the captions without their colon: "Weapon
        // Power:" is read as "Weapon Power".
        for (const auto &[name, spoken] : names) {
            QAccessibleInterface *control = QAccessible::queryAccessibleInterface(TestSupport::control(editor, name));
            QVERIFY(control);
            QCOMPARE(control->text(QAccessible::Name), QLatin1String(spoken));
        }

        QVERIFY(typeInto(editor, "txtWeapon", QStringLiteral("4")));
        QVERIFY(typeInto(editor, "txtCurLife", QStringLiteral("lots")));
        // The focus is moved away from the text boxes first. If it is in txtCurLife afterwards,
        // the refusal put it there and it was not left over from the typing.
        control(editor, "cmdSave")->setFocus();
        const auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        // The box that was refused gets the focus, not the first box of the window. Its text is
        // selected, so typing a new number replaces it.
        QCOMPARE(editor->focusWidget(), control<QLineEdit>(editor, "txtCurLife"));
        QCOMPARE(control<QLineEdit>(editor, "txtCurLife")->selectedText(), QStringLiteral("lots"));
    }

    // A Save whose writes fail halfway puts back those that went through: under a file-size
    // limit between Boots (0x2788) and Raft, Candle, Glove and Raft are written, then Boots fails.
    void saveFailingHalfwayPutsBackWhatItWrote()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: Windows has no file-size limit (ulimit -f).");
#else
        // All four start at 0, so a click sets each to 1 and any byte that was written and not put
        // back differs from the file before.
        QVERIFY(choose(saveState({{Offset::Candle, 0}, {Offset::Glove, 0}, {Offset::Raft, 0}, {Offset::Boots, 0}})));
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        // The run's backup copy, before the limit.
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&ItemEditor));
        const QByteArray before = readFile(m_path);
        // Four changes on adjacent bytes, so the failure falls among the items themselves.
        for (const char *name : {"chkCandle", "chkGlove", "chkRaft", "chkBoots"})
            clickBox(editor, name);
        std::vector<ShownBox> boxes;
        // A limit of 0x2788 bytes means that the last byte which can be written is at 0x2787,
        // Raft. Boots is the first one beyond it.
        QVERIFY(underFileSizeLimit(0x2788, [&] { boxes = answeringBoxes([&] { clickSave(editor); }); }));
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, "Cannot write to the save state " + QDir::toNativeSeparators(m_path)
                                    + ":\nIt lies beyond the largest file this system lets Quindrel write (see ulimit -f).");
        // Candle, Glove and Raft went from 0 to 1 on disk and have to be 0 again. A half-written
        // set of items would be worse than none, since the message says that the save failed.
        QCOMPARE(readFile(m_path), before);
#endif
    }

    // A Save that fails between two runs of fields puts the first back; the file is then as
    // Quindrel left it, and the next Save, once the limit is gone, writes.
    void saveAfterAFailedSaveWrites()
    {
#ifdef Q_OS_WIN
        QSKIP("POSIX only: Windows has no file-size limit (ulimit -f).");
#else
        // Two fields in separate stretches of the file, with the spells between them, so that one
        // can lie below the limit and the other beyond it.
        QVERIFY(choose(saveState({{Offset::WeaponPower, 1}, {Offset::CurrentLife, 4}})));
        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&StatEditor)); // the backup
        const QByteArray before = readFile(m_path);
        QVERIFY(typeInto(editor, "txtWeapon", QStringLiteral("7")));
        QVERIFY(typeInto(editor, "txtCurLife", QStringLiteral("8")));
        // Declared outside because underFileSizeLimit only reports whether it could run the code
        // under the limit; the boxes have to be carried out of it.
        std::vector<ShownBox> boxes;
        // Weapon Power (0x2777) lies below the limit, Current Life (0x2784) beyond it.
        QVERIFY(underFileSizeLimit(0x2780, [&] { boxes = answeringBoxes([&] { clickSave(editor); }); }));
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, "Cannot write to the save state " + QDir::toNativeSeparators(m_path)
                                    + ":\nIt lies beyond the largest file this system lets Quindrel write (see ulimit -f).");
        QCOMPARE(readFile(m_path), before);

        // The values typed before the failure are still in the window, so a second press of Save
        // is all it takes. Putting the first field back also changed the file; had that counted as
        // another program's write, a question would appear here in place of the confirmation.
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&StatEditor));
        QCOMPARE(readFile(m_path), withBytes(before, {{Offset::WeaponPower, 7}, {Offset::CurrentLife, 8}}));
#endif
    }

    void itemEditorShowsAndSavesItems()
    {
        // The bytes cover the cases of an item: 0 shows as clear, 1 as checked and anything else,
        // here 2, 7 and 255, as grayed.
        QVERIFY(choose(saveState({{Offset::Candle, 0}, {Offset::Glove, 1}, {Offset::Raft, 2},
                          {Offset::Boots, 7}, {Offset::Plunger, 0}, {Offset::Cross, 1},
                          {Offset::Hammer, 1}, {Offset::Key, 255}})));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        QCOMPARE(readFile(m_path), before); // opening reads only

        const std::vector<std::pair<const char *, int>> shown{
            {"chkCandle", 0}, {"chkGlove", 1}, {"chkRaft", 2}, {"chkBoots", 2},
            {"chkCross", 1},  {"chkPlunger", 0}, {"chkKey", 2}, {"chkHammer", 1}};
        for (const auto &[name, expected] : shown)
            QCOMPARE(value(control<QCheckBox>(editor, name)), expected);

        // A click only ever checks or clears, also on a grayed box.
        clickBox(editor, "chkGlove");
        clickBox(editor, "chkRaft");
        clickBox(editor, "chkCandle");
        // Glove went from checked to clear, Raft from grayed to checked and Candle from clear to
        // checked: one click from each of the three states.
        QCOMPARE(value(control<QCheckBox>(editor, "chkGlove")), 0);
        QCOMPARE(value(control<QCheckBox>(editor, "chkRaft")), 1);
        QCOMPARE(value(control<QCheckBox>(editor, "chkCandle")), 1);
        // Hammer starts as checked, so it runs through 0, 1, 0, 1. After four clicks it is where
        // it began, and the saved byte is expected to be 1.
        for (int i = 0; i < 4; ++i) {
            clickBox(editor, "chkHammer");
            QCOMPARE(value(control<QCheckBox>(editor, "chkHammer")), i % 2 == 0 ? 0 : 1);
        }

        // Save is pressed once with a mixture of clicked and untouched boxes. Boots and Key were
        // never clicked and are still grayed, which matters for the bytes compared below.
        const auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Saved Items!"));
        QCOMPARE(boxes[0].text, QStringLiteral("Saved Item Information"));
        QCOMPARE(boxes[0].buttons, QMessageBox::Ok);
        // Grayed boxes write back the byte they were loaded from: 7 stays 7, 255 stays 255.
        QCOMPARE(readFile(m_path),
                 withBytes(before, {{Offset::Candle, 1}, {Offset::Glove, 0}, {Offset::Raft, 1},
                                    {Offset::Boots, 7}, {Offset::Plunger, 0}, {Offset::Cross, 1},
                                    {Offset::Hammer, 1}, {Offset::Key, 255}}));
        QVERIFY(editor->isVisible()); // the window stays open
    }

    void itemEditorSavesZerosUnchanged()
    {
        QByteArray bytes = patternedSaveState();
        // The other bytes keep their pattern, so the final comparison shows both that the zeros
        // stay 0 and that nothing near them is touched.
        for (qint64 offset = Offset::Candle; offset <= Offset::Key; ++offset)
            bytes[offset] = 0;
        QVERIFY(choose(bytes));
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        for (QCheckBox *box : editor->findChildren<QCheckBox *>())
            QCOMPARE(value(box), 0);
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&ItemEditor));
        QCOMPARE(readFile(m_path), bytes);
    }

    void magicEditorSavesLearntSpellsAsEight()
    {
        QVERIFY(choose(saveState({{Offset::Shield, 0}, {Offset::Jump, 1}, {Offset::Life, 8},
                          {Offset::Fairy, 255}, {Offset::Fire, 0}, {Offset::Reflect, 2},
                          {Offset::Spell, 128}, {Offset::Thunder, 0}})));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(MagicEditor);
        QVERIFY(editor);
        // Unlike items, spells are never grayed: 1, 2, 8, 128 and 255 all show as checked, so the
        // window does not tell them apart by the state of the box.
        const std::vector<std::pair<const char *, int>> shown{
            {"chkShield", 0}, {"chkJump", 1},    {"chkLife", 1},  {"chkFairy", 1},
            {"chkFire", 0},   {"chkReflect", 1}, {"chkSpell", 1}, {"chkThunder", 0}};
        for (const auto &[name, expected] : shown)
            QCOMPARE(value(control<QCheckBox>(editor, name)), expected);

        // One click in each direction: Fire goes from 0 to checked and is saved as 8, Spell goes
        // from 128 to clear and is saved as 0.
        clickBox(editor, "chkFire");
        clickBox(editor, "chkSpell");
        const auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Saved Magic!"));
        QCOMPARE(boxes[0].text, QStringLiteral("Saved Magic Information"));
        // Jump, Fairy and Reflect were not clicked and still change, from 1, 255 and 2 to 8,
        // because Save writes each checked spell as 8. Life was 8 already and stays so.
        QCOMPARE(readFile(m_path),
                 withBytes(before, {{Offset::Shield, 0}, {Offset::Jump, 8}, {Offset::Life, 8},
                                    {Offset::Fairy, 8}, {Offset::Fire, 8}, {Offset::Reflect, 8},
                                    {Offset::Spell, 0}, {Offset::Thunder, 0}}));
    }

    void magicEditorTurnsEveryNonZeroByteIntoEight()
    {
        // Steps of 17 give the 15 values 1, 18, 35 and so on up to 239. None of them is 8, so in
        // each round the byte found afterwards must have been written by Save.
        for (int spell = 1; spell <= 255; spell += 17) {
            QVERIFY(choose(saveState({{Offset::Thunder, static_cast<quint8>(spell)}})));
            QWidget *editor = open(MagicEditor);
            QVERIFY(editor);
            QCOMPARE(value(control<QCheckBox>(editor, "chkThunder")), 1);
            QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&MagicEditor));
            QCOMPARE(byteAt(readFile(m_path), Offset::Thunder), quint8(8));
            // Closing makes the next round open a new window. Left open, the same one would only
            // be brought to the front.
            QVERIFY(closeEditor(editor));
        }
    }

    void statEditorShowsAndSavesNumbers()
    {
        // The five one-byte fields hold different numbers, so two boxes that were swapped would
        // show. Experience is 0x03 * 256 + 0xE8 = 768 + 232 = 1000.
        QVERIFY(choose(saveState({{Offset::Experience, 0x03}, {Offset::Experience + 1, 0xE8},
                          {Offset::WeaponPower, 4}, {Offset::MaxMagicPower, 6},
                          {Offset::MaxLife, 5}, {Offset::CurrentMagicPower, 3},
                          {Offset::CurrentLife, 2}})));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        const std::vector<std::pair<const char *, const char *>> shown{
            {"txtWeapon", "4"}, {"txtMagic", "6"},   {"txtLife", "5"},
            {"txtCurMagic", "3"}, {"txtCurLife", "2"}, {"txtExp", "1000"}};
        for (const auto &[name, expected] : shown)
            QCOMPARE(control<QLineEdit>(editor, name)->text(), QLatin1String(expected));

        auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Saved Stats"));
        QCOMPARE(boxes[0].text, QStringLiteral("Saved Statistical Information"));
        QCOMPARE(readFile(m_path), before); // unchanged values write every byte back as it was

        // The three entries cover a number too large for its byte, a fraction and a number of two
        // bytes. They are stored as 255, as 12, and as 0x27 and 0x10, since 10000 is 0x2710.
        QVERIFY(typeInto(editor, "txtWeapon", QStringLiteral("300")));
        QVERIFY(typeInto(editor, "txtCurLife", QStringLiteral("12.5")));
        QVERIFY(typeInto(editor, "txtExp", QStringLiteral("10000")));
        boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(readFile(m_path), withBytes(before, {{Offset::WeaponPower, 255}, {Offset::CurrentLife, 12},
                                                      {Offset::Experience, 0x27},
                                                      {Offset::Experience + 1, 0x10}}));
        // Save does not rewrite what the user typed: the box still says 300 while the file holds
        // 255. Only a window opened later shows the stored number.
        QCOMPARE(control<QLineEdit>(editor, "txtWeapon")->text(), QStringLiteral("300"));

        // Reopened, the editor reads the file afresh.
        QVERIFY(closeEditor(editor));
        // The earlier window was destroyed first, since open would otherwise return it with its
        // old text.
        editor = open(StatEditor);
        QCOMPARE(control<QLineEdit>(editor, "txtWeapon")->text(), QStringLiteral("255"));
        QCOMPARE(control<QLineEdit>(editor, "txtExp")->text(), QStringLiteral("10000"));
    }

    void experienceRoundTrips_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<QString>("reread");
        QTest::newRow("1000") << "1000" << 0x03 << 0xE8 << "1000";
        QTest::newRow("4660") << "4660" << 0x12 << 0x34 << "4660";
        QTest::newRow("65535") << "65535" << 0xFF << 0xFF << "65535";
        // A number above 65535 is limited, not cut to its lower 16 bits. 70000 is 0x11170, and
        // cutting it would store 0x1170, which is 4464.
        QTest::newRow("70000 is clamped") << "70000" << 0xFF << 0xFF << "65535";
        QTest::newRow("0") << "0" << 0 << 0 << "0";
    }

    void experienceRoundTrips()
    {
        QFETCH(QString, typed);
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(QString, reread);
        QVERIFY(choose(patternedSaveState()));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        QVERIFY(typeInto(editor, "txtExp", typed));
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&StatEditor));
        // Both bytes are compared apart from each other, because reading the number back through
        // the editor would also succeed if it were read and written in the same wrong order.
        QCOMPARE(readFile(m_path), withBytes(before, {{Offset::Experience, quint8(high)},
                                                      {Offset::Experience + 1, quint8(low)}}));
        QVERIFY(closeEditor(editor));
        // The second half of the round trip: a new window reads the file and has to show the
        // number that was stored, which for 70000 is 65535.
        QCOMPARE(control<QLineEdit>(open(StatEditor), "txtExp")->text(), reread);
    }

    void statEditorNote()
    {
        QVERIFY(choose(patternedSaveState()));
        const QWidget *editor = open(StatEditor);
        QVERIFY(editor);
        const auto *note = control<QLabel>(editor, "Label7");
        QCOMPARE(note->text(), QStringLiteral("The Experience field shows the same figure as the game.  The save state "
                                              "keeps this number high byte first, and this editor reads and writes it "
                                              "that way."));
        // The note is one long line of text in a label 129 wide, so without wrapping most of it
        // would be cut off.
        QVERIFY(note->wordWrap());
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(170, 0, 0));
        // The label paints no ground of its own, so the window's grey shows behind the red text.
        QVERIFY(!note->autoFillBackground());
    }

    void refusedTextWritesNothing_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << &StatEditor << "txtLife" << "abc"
                                 << "Max Life: \"abc\" is not a number; enter a number from 0 to 255.";
        // An empty box is not taken as 0; it is refused like any other text that is no number.
        QTest::newRow("empty") << &StatEditor << "txtCurMagic" << ""
                               << "Current Magi Pwr: \"\" is not a number; enter a number from 0 to 255.";
        // A negative number is a number, so it gets a message of its own, and the range named is
        // that of the box: 65535 for Experience and 255 for the others.
        QTest::newRow("negative experience") << &StatEditor << "txtExp" << "-5"
                                             << "Experience: \"-5\" is negative; enter a number from 0 to 65535.";
        // Many number parsers accept "NaN", so this row makes sure that it is refused as text. The
        // box is the last of its window, which puts a valid change in front of it.
        QTest::newRow("last box of the misc editor") << &MiscEditor << "txtRupees" << "NaN"
                                                     << "Rupees: \"NaN\" is not a number; enter a number from 0 to 255.";
    }

    // Every box is checked before the first write: a refused last box keeps the first from being
    // written too.
    void refusedTextWritesNothing()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QVERIFY(choose(patternedSaveState()));
        const QByteArray before = readFile(m_path);
        QWidget *window = open(*editor);
        QVERIFY(window);
        // A valid 9 goes into a box that none of the rows refuse. If Save wrote each box as soon
        // as it had checked it, this 9 could reach the file before the refusal.
        QVERIFY(typeInto(window, editor == &StatEditor ? "txtWeapon" : "txtKeys", QStringLiteral("9")));
        QVERIFY(typeInto(window, qPrintable(box), typed));
        const auto boxes = answeringBoxes([&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, message);
        QCOMPARE(readFile(m_path), before);
        // The refused text stays in the box, so the user can correct it and does not have to type
        // it again.
        QCOMPARE(control<QLineEdit>(window, qPrintable(box))->text(), typed);
    }

    void miscEditorSavesSilently()
    {
        // 20 crystals is outside the game's 0 to 6, so the box is marked from the start. That is
        // why only the beginning of its tip is compared below.
        QVERIFY(choose(saveState({{Offset::Keys, 3}, {Offset::Rupees, 20}})));
        const QByteArray before = readFile(m_path);
        QWidget *editor = open(MiscEditor);
        QVERIFY(editor);
        QCOMPARE(control<QLineEdit>(editor, "txtKeys")->text(), QStringLiteral("3"));
        QCOMPARE(control<QLineEdit>(editor, "txtRupees")->text(), QStringLiteral("20"));
        QVERIFY(control<QLineEdit>(editor, "txtRupees")
                    ->toolTip()
                    .startsWith(QStringLiteral("Editing this value higher than it already is can cause the game to "
                                               "crash.\n")));

        auto boxes = answeringBoxes([&] { clickSave(editor); });
        // No box at all, not even a confirmation. Save writing the values that were read must also
        // leave the file as it was.
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(readFile(m_path), before);

        // 256 is one more than a byte holds and is stored as 255; cut to its low byte it would be
        // 0. The spaces around the 4 are ignored.
        QVERIFY(typeInto(editor, "txtRupees", QStringLiteral("256")));
        QVERIFY(typeInto(editor, "txtKeys", QStringLiteral(" 4 ")));
        boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(readFile(m_path), withBytes(before, {{Offset::Keys, 4}, {Offset::Rupees, 255}}));
        QCOMPARE(control<QLineEdit>(editor, "txtRupees")->text(), QStringLiteral("256"));
    }

    void textBoxesShowZeroUntilLoaded()
    {
        // A box shows "0" before the file is read; on a file that cannot be read it never shows.
        m_main->EnableEditing(); // nothing chosen
        // A QVERIFY inside the lambda returns from the lambda only. Qt still counts the failure,
        // but the lines after this one run all the same.
        const auto boxes = answeringBoxes([&] { QVERIFY(!open(MiscEditor)); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, QStringLiteral("No save state is open. Choose one with File > Load."));
    }

    void editorThatCannotReadDoesNotOpen_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // The %1 is left open because the path is not known yet: each row gets its folder in init,
        // after this function has run. The test fills it in.
        const QString cannotRead = QStringLiteral("Cannot read the save state %1:\n");
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor}) {
            QTest::addRow("%s, no save state", editor->window)
                << editor << "none" << "No save state is open. Choose one with File > Load.";
            QTest::addRow("%s, file gone", editor->window) << editor << "gone" << cannotRead + "The file does not exist.";
            // The limit of 10135 bytes is 0x2797, so a file that is just long enough ends with the
            // byte at 0x2796.
            QTest::addRow("%s, file too short", editor->window)
                << editor << "short"
                << cannotRead + "It holds 5 bytes, too few for a Zelda 2 save state (at least 10135): it is cut short, "
                                "or no save state. Save the state again in the emulator, or choose another file.";
        }
    }

    void editorThatCannotReadDoesNotOpen()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QVERIFY(choose(patternedSaveState()));
        // The save state is first chosen whole and damaged only afterwards, so the fault is met by
        // the editor that is opened and not by the choosing of the file.
        if (fault == "none")
            QVERIFY(cancelOpenDialog(m_main.get()));
        else if (fault == "gone")
            QVERIFY(QFile::remove(m_path));
        else
            QVERIFY(writeFile(m_path, "short"));

        const auto boxes = answeringBoxes([&] { QVERIFY(!open(*editor)); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        // The message for "no save state" has no place for a path, and QString::arg would print a
        // warning if it found nothing to replace.
        QCOMPARE(boxes[0].text, message.contains("%1") ? message.arg(QDir::toNativeSeparators(m_path)) : message);
        QVERIFY(boxes[0].hasParent);
        QCOMPARE(boxes[0].format, Qt::PlainText);
        // A window that was built and then given up may be waiting for deleteLater. Running those
        // deletions now makes the count below speak of windows that really remain.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(windowCount(), 1); // only the main window is left
        // The failed opening must not have created the file anew, nor, in the next check, have
        // changed the short one.
        if (fault == "gone")
            QVERIFY(!QFileInfo::exists(m_path));
        if (fault == "short")
            QCOMPARE(readFile(m_path), QByteArray("short"));
    }

    void failedSaveShowsNoConfirmation_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor})
            QTest::addRow("%s", editor->window) << editor;
    }

    void failedSaveShowsNoConfirmation()
    {
        QFETCH(const EditorInfo *, editor);
        QVERIFY(choose(patternedSaveState()));
        QWidget *window = open(*editor);
        QVERIFY(window);
        // The file goes away while the window is open, so reading went well and only the writing
        // meets the fault.
        QVERIFY(QFile::remove(m_path));
        const auto boxes = answeringBoxes([&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, QStringLiteral("Cannot write to the save state %1:\nThe file does not exist.").arg(QDir::toNativeSeparators(m_path)));
        // Save must not make a new file that holds nothing but its few fields. The window also
        // stays, with its values, so the user can choose a file and try again.
        QVERIFY(!QFileInfo::exists(m_path));
        QVERIFY(window->isVisible());
    }

    // While a window is open the save state is deleted, made read-only, cut short or replaced by
    // a folder; Save then says why once, confirms nothing, and leaves every file as it was.
    void faultBetweenOpeningAndSaving_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // This one is static because the rows keep its address, and they are used after this
        // function has returned. It lets File > Save of the main window meet the same faults as
        // the editors.
        static const EditorInfo MainWindow{"mnuFile_Save", "frmMain"};
        // The texts are the second half of the message, after the path. The truncated file of
        // 10112 bytes is the first 0x2780 bytes of the state, 23 fewer than the 10135 that are
        // needed.
        const std::vector<std::pair<const char *, const char *>> faults{
            {"deleted", "The file does not exist."},
#ifdef Q_OS_WIN
            {"read-only", "It is marked read-only: clear Read-only in its Properties to change it."},
#else
            {"read-only", "It is read-only for you. Let yourself write it (chmod u+w, or its Properties) and save "
                          "again, or open a copy of it in a folder of your own."},
#endif
            {"truncated", "It holds 10112 bytes, too few for a Zelda 2 save state (at least 10135): it is cut short, "
                          "or no save state. Save the state again in the emulator, or choose another file."},
            {"folder", "It is a folder, not a file."},
        };
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor, &MainWindow}) {
            for (const auto &[fault, reason] : faults)
                QTest::addRow("%s, %s", editor->window, fault) << editor << QString::fromLatin1(fault) << reason;
        }
    }

    void faultBetweenOpeningAndSaving()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        // File permissions do not hold back the superuser, so as root the write would succeed and
        // there would be no fault to report.
        if (fault == "read-only")
            SKIP_AS_ROOT();
        QVERIFY(choose(patternedSaveState()));
        // The main window's entry is local to the _data function and cannot be compared by address
        // here, so its window name is compared instead.
        const bool mainWindow = QLatin1String(editor->window) == QLatin1String("frmMain");
        QWidget *window = mainWindow ? m_main.get() : open(*editor);
        QVERIFY(window);

        // This stays empty for "deleted" and "folder", where no file is left to compare, and the
        // last checks treat those two by themselves.
        QByteArray expected;
        if (fault == "deleted") {
            QVERIFY(QFile::remove(m_path));
        } else if (fault == "read-only") {
            expected = readFile(m_path);
            QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));
        } else if (fault == "truncated") {
            // The cut at 0x2780 falls within the spells, before the items, the keys and File >
            // Save's byte at 0x2796. Whatever the window wants to write, the size is what the
            // message must name.
            expected = patternedSaveState().left(0x2780);
            QVERIFY(writeFile(m_path, expected));
        } else {
            // The file has to go first, since a folder cannot be made under a name that is taken.
            QVERIFY(QFile::remove(m_path));
            QVERIFY(QDir().mkdir(m_path));
        }

        // The main window saves through its File menu, the editors through their button. One box
        // is expected from either, so the checks after this are the same for both.
        const auto boxes = answeringBoxes([&] {
            if (mainWindow)
                QVERIFY(chooseFromMenu(m_main.get(), "mnuFile", "mnuFile_Save"));
            else
                clickSave(window);
        });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].text, QStringLiteral("Cannot write to the save state %1:\n%2").arg(QDir::toNativeSeparators(m_path), reason));
        QVERIFY(window->isVisible());

        if (fault == "deleted")
            QVERIFY(!QFileInfo::exists(m_path));
        else if (fault == "folder")
            QVERIFY(QDir(m_path).isEmpty());
        else
            QCOMPARE(readFile(m_path), expected);
        // The whole folder is listed, hidden and system entries included. A temporary file or a
        // copy that the failed save left beside the save state would show up here.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
                 fault == "deleted" ? QStringList() : QStringList{QStringLiteral("ZELDA2.ST0")});
    }

    // Windows are released when closed: many openings leave nothing behind.
    void closedEditorsLeaveNothingBehind()
    {
        QVERIFY(choose(patternedSaveState()));
        // One round is made before counting, so objects that are created once and kept do not look
        // like a leak.
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor})
            QVERIFY(closeEditor(open(*editor))); // the first opening may create what Qt keeps for good
        const int windows = windowCount();
        const auto objects = static_cast<int>(m_main->findChildren<QObject *>().size());
        // Fifty rounds of four windows make 200 openings. A leak of even one object per opening
        // would stand out clearly, and the counts are still compared exactly.
        for (int round = 0; round < 50; ++round) {
            for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor})
                QVERIFY(closeEditor(open(*editor)));
        }
        QCOMPARE(windowCount(), windows);
        QCOMPARE(static_cast<int>(m_main->findChildren<QObject *>().size()), objects);
    }

    void showingAnOpenEditorOnlyBringsItToTheFront()
    {
        QVERIFY(choose(saveState({{Offset::Keys, 3}})));
        QWidget *first = open(MiscEditor);
        QVERIFY(first);
        QVERIFY(typeInto(first, "txtKeys", QStringLiteral("7")));
        // With the file gone, the test can tell bringing a window to the front from opening one:
        // only the latter reads the file, and it would show a box.
        QVERIFY(QFile::remove(m_path)); // a second reading would fail and say so
        // The same pointer must come back, so no second window was made. The text typed into the
        // first one must have survived as well.
        const auto boxes = answeringBoxes([&] { QCOMPARE(open(MiscEditor), first); });
        QCOMPARE(boxes.size(), 0U);
        QCOMPARE(control<QLineEdit>(first, "txtKeys")->text(), QStringLiteral("7"));
    }

    void allEditorsCanBeOpenTogether()
    {
        QVERIFY(choose(patternedSaveState()));
        for (const EditorInfo *editor : {&ItemEditor, &MagicEditor, &StatEditor, &MiscEditor})
            QVERIFY(open(*editor));
        // Four editors and the main window. With no modal window among them, each can be used
        // while the others are open.
        QCOMPARE(windowCount(), 5);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // An editor open while another save state is chosen: untouched, it reads the new one; with
    // changes, its Save asks before writing the earlier file's values into the new one.
    void editorFollowsTheChosenSaveState()
    {
        QVERIFY(choose(saveState({{Offset::Candle, 1}, {Offset::Glove, 1}})));
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        const QString second = m_dir->filePath(QStringLiteral("OTHER.ST1"));
        const QByteArray other = withBytes(patternedSaveState(), {{Offset::Candle, 0}, {Offset::Glove, 0}});
        // The second file is chosen while the editor is open and unchanged. It must take over the
        // new values without being opened again.
        QVERIFY(choose(other, second));
        QCOMPARE(value(control<QCheckBox>(editor, "chkCandle")), 0); // the new file's values
        clickBox(editor, "chkGlove");
        // Glove was clicked after the new file was read, so the values belong to that file and
        // Save asks nothing. The one box is the usual confirmation.
        auto boxes = answeringBoxes([&] { clickSave(editor); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, QStringLiteral("Saved Item Information"));
        // Only the second file is written, and only Glove differs. The first file's Candle, which
        // was 1, must not have been carried over.
        QCOMPARE(readFile(second), withBytes(other, {{Offset::Glove, 1}}));
    }

    void closingTheMainWindowLeavesEditorsWorking()
    {
        QVERIFY(choose(saveState({{Offset::Keys, 3}})));
        QWidget *editor = open(MiscEditor);
        QVERIFY(editor);
        // This closes the window but does not destroy the object, which m_main still owns. The
        // editor can therefore go on saving; cleanup destroys the main window later, and the
        // editors with it.
        m_main->close();
        QVERIFY(editor->isVisible());
        QVERIFY(typeInto(editor, "txtKeys", QStringLiteral("5")));
        QCOMPARE(answeringBoxes([&] { clickSave(editor); }).size(), 0U);
        QCOMPARE(byteAt(readFile(m_path), Offset::Keys), quint8(5));
    }

    void changedEditorAsksBeforeWritingIntoAnotherFile_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("No: reads the new file") << QMessageBox::No;
        QTest::newRow("Yes: writes the values shown") << QMessageBox::Yes;
    }

    void changedEditorAsksBeforeWritingIntoAnotherFile()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QVERIFY(choose(saveState({{Offset::Candle, 1}, {Offset::Glove, 1}, {Offset::Raft, 0}})));
        QWidget *editor = open(ItemEditor);
        QVERIFY(editor);
        // This one click makes the editor changed. Without it the editor would simply read the new
        // file, as in editorFollowsTheChosenSaveState, and there would be nothing to ask.
        clickBox(editor, "chkRaft");
        const QString second = m_dir->filePath(QStringLiteral("OTHER.ST1"));
        // The second file differs from the first in all three named items, so the values shown
        // tell which file they were read from.
        const QByteArray other =
            withBytes(patternedSaveState(), {{Offset::Candle, 0}, {Offset::Glove, 0}, {Offset::Raft, 1}});
        QVERIFY(choose(other, second));
        QCOMPARE(value(control<QCheckBox>(editor, "chkCandle")), 1); // still the earlier file's values

        const auto boxes = answeringBoxes({answer}, [&] { clickSave(editor); });
        // Yes brings a second box, the confirmation after writing. No ends with the question,
        // since nothing was saved.
        QCOMPARE(boxes.size(), answer == QMessageBox::Yes ? 2U : 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, QStringLiteral("These values were read from %1. Write them into %2?").arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(second)));
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // No does not mean "do nothing": the click on Raft is given up and the window turns to the
        // new file. Raft is checked afterwards because that file holds 1 there.
        if (answer == QMessageBox::No) {
            // Nothing is written, and the editor reads the new file.
            QCOMPARE(readFile(second), other);
            QCOMPARE(value(control<QCheckBox>(editor, "chkCandle")), 0);
            QCOMPARE(value(control<QCheckBox>(editor, "chkRaft")), 1);
        } else {
            QCOMPARE(boxes[1].text, QStringLiteral("Saved Item Information"));
            // The eight item bytes as the editor showed them, read from the first file.
            QCOMPARE(readFile(second), withBytes(other, {{Offset::Candle, 1}, {Offset::Glove, 1}, {Offset::Raft, 1},
                                                         {Offset::Boots, byteAt(patternedSaveState(), Offset::Boots)},
                                                         {Offset::Plunger, byteAt(patternedSaveState(), Offset::Plunger)},
                                                         {Offset::Cross, byteAt(patternedSaveState(), Offset::Cross)},
                                                         {Offset::Hammer, byteAt(patternedSaveState(), Offset::Hammer)},
                                                         {Offset::Key, byteAt(patternedSaveState(), Offset::Key)}}));
            // Its values now belong to the new file: a second Save asks nothing.
            QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(editor); })), savedBoxes(&ItemEditor));
        }
    }

    // After Cancel in the open dialog no save state is open: an editor's Save says so, as the
    // editors do when nothing was ever chosen, and writes nothing.
    void saveWithNoFileOpenSaysSo_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::newRow("items: check boxes") << &ItemEditor;
        QTest::newRow("misc: text boxes") << &MiscEditor;
    }

    void saveWithNoFileOpenSaysSo()
    {
        QFETCH(const EditorInfo *, editor);
        const QByteArray state = saveState({{Offset::Keys, 3}, {Offset::Candle, 0}});
        QVERIFY(choose(state));
        QWidget *window = open(*editor);
        QVERIFY(window);
        // The editor is given a change before the file is closed, so there is something that Save
        // could wrongly write into the file chosen earlier.
        if (editor == &ItemEditor)
            clickBox(window, "chkCandle");
        else
            QVERIFY(typeInto(window, "txtKeys", QStringLiteral("5")));
        // Cancelling the dialog leaves no save state open, although the file is still on disk and
        // the editor still shows its values.
        QVERIFY(cancelOpenDialog(m_main.get()));
        const auto boxes = answeringBoxes([&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(boxes[0].text, QStringLiteral("No save state is open. Choose one with File > Load."));
        QCOMPARE(readFile(m_path), state);
    }

    // An emulator that saves the file while an editor shows it: the editor's Save writes nothing and
    // says so, whatever the format; Quindrel's own writes in between do not count.
    void saveAfterAnotherProgramSavedIsRefused_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QString>("fixture"); // empty: a NESticle state
        QTest::addColumn<QString>("name");
        QTest::newRow("items, NESticle") << &ItemEditor << "" << "ZELDA2.ST0";
        QTest::newRow("statistics, NESticle") << &StatEditor << "" << "ZELDA2.ST0";
        QTest::newRow("misc, FCEUX zlib") << &MiscEditor << "emulator-states/fceux-2.6.5_hotkey.fc3" << "zelda2.fc3";
        QTest::newRow("magic, Mednafen gzip") << &MagicEditor << "emulator-states/mednafen-1.29.0_gzip.mc0"
                                              << "zelda2.mc0";
    }

    void saveAfterAnotherProgramSavedIsRefused()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        const QString path = m_dir->filePath(name);
        // The fixtures are compressed states from other emulators and are copied as they are.
        // useSaveState is called directly here because choose would write bytes of its own over
        // the file.
        QVERIFY(fixture.isEmpty() ? writeFile(path, patternedSaveState()) : copyFixture(fixture, path));
        QVERIFY(m_main->useSaveState(path, 0, m_main.get()));
        QWidget *window = open(*editor);
        QVERIFY(window);

        // The emulator writes the file anew a few seconds later: here, the same bytes at a later time.
        const QByteArray emulators = readFile(path);
        // Only the time of the file differs, not its content. The save has to be refused all the
        // same, so a comparison of the bytes would not be enough.
        QVERIFY(rewrittenLater(path, emulators));
        for (const QCheckBox *box : window->findChildren<QCheckBox *>())
            clickBox(window, qPrintable(box->objectName()));
        for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
            // A box that the format has no field for is disabled and cannot be typed into. The
            // others all get 3, so that there is an unsaved change in the window.
            if (box->isEnabled())
                QVERIFY(typeInto(window, qPrintable(box->objectName()), QStringLiteral("3")));
        }
        auto boxes = answeringBoxes({QMessageBox::No}, [&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(boxes[0].title, QStringLiteral("Quindrel"));
        QCOMPARE(boxes[0].text, QStringLiteral("Another program saved %1 after this window read it, so these values may "
                                               "undo its changes. Nothing was written.\n\nRead the file again? This "
                                               "window then shows what the file holds now.")
                                    .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // The question is the only box, and after No the file still holds what the emulator wrote.
        // No confirmation may follow a save that did not happen.
        QCOMPARE(readFile(path), emulators);

        // Answered No, the window keeps its values, and a second Save is refused alike.
        boxes = answeringBoxes({QMessageBox::No}, [&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].icon, QMessageBox::Question);
        QCOMPARE(readFile(path), emulators);

        // Answered Yes, the window reads the file again, and its next Save writes what it shows.
        boxes = answeringBoxes({QMessageBox::Yes}, [&] { clickSave(window); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(readFile(path), emulators);
        // The item and spell editors have no text boxes, so this check is for the other two. It
        // proves that Yes really read the file again and dropped the 3.
        if (!window->findChildren<QLineEdit *>().isEmpty()) {
            auto *first = window->findChildren<QLineEdit *>().constFirst();
            QVERIFY(first->text() != QStringLiteral("3")); // the file's value again, not the one typed
        }
        // The Yes above read the file but wrote nothing, so another press of Save is needed. Some
        // editors confirm and Misc does not; what must not come back for any of them is the
        // question.
        boxes = answeringBoxes([&] { clickSave(window); });
        for (const ShownBox &box : boxes)
            QVERIFY2(box.icon != QMessageBox::Question, qPrintable(box.text));
    }

    // Choosing the file again after the emulator saved it: an untouched editor reads it anew, and
    // its Save then writes.
    void choosingTheSameFileAgainReadsItAnew()
    {
        QVERIFY(choose(saveState({{Offset::Keys, 3}})));
        QWidget *misc = open(MiscEditor);
        QVERIFY(misc);
        // The new content differs in Keys, 3 against 6, so a box that was not read again would be
        // seen.
        const QByteArray emulators = withBytes(readFile(m_path), {{Offset::Keys, 6}});
        QVERIFY(rewrittenLater(m_path, emulators));
        // The same path is chosen again without being written by the test. Calling choose here
        // would replace the emulator's version and its later time.
        QVERIFY(m_main->useSaveState(m_path, 0, m_main.get()));
        QCOMPARE(control<QLineEdit>(misc, "txtKeys")->text(), QStringLiteral("6"));
        QVERIFY(typeInto(misc, "txtRupees", QStringLiteral("2")));
        QCOMPARE(answeringBoxes([&] { clickSave(misc); }).size(), 0U);
        // The emulator's 6 for Keys and the typed 2 for Rupees must both be there. An editor that
        // still held the old values would have written the 3 back.
        QCOMPARE(readFile(m_path), withBytes(emulators, {{Offset::Rupees, 2}}));
    }

    void quindrelsOwnWritesKeepAnEditorCurrent()
    {
        // 0x2796 is the byte that the Upward Stab entry of the menu changes and File > Save
        // writes. It starts at 0 so that the 0x04 at the end can only come from there.
        QVERIFY(choose(saveState({{Offset::Candle, 0}, {0x2796, 0}})));
        QWidget *items = open(ItemEditor);
        QVERIFY(items);
        QWidget *misc = open(MiscEditor);
        QVERIFY(misc);
        // File > Save and another editor's Save write the file; the Item editor's values stay current.
        QVERIFY(chooseFromMenu(m_main.get(), "mnuFile_Editors", "mnuUpwardStab"));
        auto boxes = answeringBoxes([&] { QVERIFY(chooseFromMenu(m_main.get(), "mnuFile", "mnuFile_Save")); });
        QCOMPARE(boxes.size(), 0U);
        // A second editor writes the same file while the item editor stays open with the values it
        // read before both writes.
        QVERIFY(typeInto(misc, "txtKeys", QStringLiteral("7")));
        boxes = answeringBoxes([&] { clickSave(misc); });
        QCOMPARE(boxes.size(), 0U);
        // Choosing the unchanged file again, after another, keeps it current too.
        const QString other = m_dir->filePath(QStringLiteral("OTHER.ST1"));
        QVERIFY(choose(patternedSaveState(), other));
        QVERIFY(m_main->useSaveState(m_path, 0, m_main.get()));

        clickBox(items, "chkCandle");
        // One confirmation and no question: neither Quindrel's own writes nor the detour over
        // another file made the item editor's values count as outdated.
        boxes = answeringBoxes([&] { clickSave(items); });
        QCOMPARE(boxes.size(), 1U);
        QCOMPARE(boxes[0].text, QStringLiteral("Saved Item Information"));
        const QByteArray written = readFile(m_path);
        // The three changes came from three windows and all have to be in the file. The item
        // editor, which read the file first and wrote last, must not have put the old bytes of the
        // others back.
        QCOMPARE(byteAt(written, Offset::Candle), quint8(1));
        QCOMPARE(byteAt(written, 0x2796), quint8(0x04));
        QCOMPARE(byteAt(written, Offset::Keys), quint8(7));
    }

    // Opening an editor on random bytes leaves the file as it was; its Save touches its own fields
    // and nothing else.
    void editorsTouchOnlyTheirFields_data()
    {
        QTest::addColumn<const EditorInfo *>("editor");
        QTest::addColumn<QList<qint64>>("offsets");
        // Both ends are included, so range(0x2785, 0x278C) gives the eight items and not seven.
        auto range = [](qint64 first, qint64 last) {
            QList<qint64> offsets;
            for (qint64 offset = first; offset <= last; ++offset)
                offsets << offset;
            return offsets;
        };
        QTest::newRow("items") << &ItemEditor << range(0x2785, 0x278C);
        QTest::newRow("magic") << &MagicEditor << range(0x277B, 0x2782);
        // The first range covers the two bytes of Experience and the three fields behind it.
        // 0x277A and the spells lie between it and the last two offsets and must stay untouched.
        QTest::newRow("statistics") << &StatEditor
                                    << (range(0x2775, 0x2779) << qint64(0x2783) << qint64(0x2784));
        QTest::newRow("misc") << &MiscEditor << QList<qint64>{0x2793, 0x2794};
    }

    void editorsTouchOnlyTheirFields()
    {
        QFETCH(const EditorInfo *, editor);
        QFETCH(QList<qint64>, offsets);
        // The bytes differ on each run. The seed is printed with a failure, so the same bytes can
        // be made again by putting that number here.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // 64 bytes more than the size of a save state. A save that cut the file to its usual
        // length, or touched what lies behind it, would fail below.
        QByteArray bytes(SaveStateSize + 64, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        QVERIFY(choose(bytes));

        QWidget *window = open(*editor);

        QVERIFY(window);
        // Opening is checked by itself before anything is clicked, so a write made while opening
        // cannot be mistaken for one made by Save.
        QVERIFY2(readFile(m_path) == bytes, qPrintable(QString("seed %1").arg(seed)));
        for (const QCheckBox *box : window->findChildren<QCheckBox *>())
            clickBox(window, qPrintable(box->objectName()));
        // bounded(300) gives 0 to 299, so some numbers are larger than a byte. They are limited
        // rather than refused, and Save still has to go through.
        for (QLineEdit *box : window->findChildren<QLineEdit *>())
            QVERIFY(typeInto(window, qPrintable(box->objectName()), QString::number(random.bounded(300))));
        QCOMPARE(titlesAndTexts(answeringBoxes([&] { clickSave(window); })), savedBoxes(editor));

        const QByteArray after = readFile(m_path);
        QCOMPARE(after.size(), bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // The editor's own bytes are left out because what they become depends on the random
            // values. Each byte outside them must be the same as before.
            if (!offsets.contains(i))
                QVERIFY2(after[i] == bytes[i], qPrintable(QString("byte %1 changed, seed %2").arg(i).arg(seed)));
        }
    }
};

// Makes the QApplication that these windows need and runs every private slot that is a test. The
// class with Q_OBJECT is defined in this source file and not in a header, so its moc output has to
// be included after it.
QTEST_MAIN(tst_Editors)
#include "tst_editors.moc"
