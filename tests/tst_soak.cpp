// A soak: thousands of random edits and saves through the real windows on one save state. The
// test keeps its own model of the file, from the rules a player is told (grayed items kept, spells
// stored as 8, numbers clamped and rounded half to even, refused text writing nothing), and after
// every save the file must be exactly that model. A fixed number of cycles from a fixed seed, which
// it prints; QUINDREL_SOAK_SEED=N runs another.

#include "app/frmmain.h"
#include "savestate/document/quindrel.h"
#include "tests/support/messageboxes.h"
#include "tests/support/testsupport.h"
#include "tests/support/windows.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <optional>

using namespace TestSupport;
namespace {

constexpr int Cycles = 1500;
// Used when the environment variable is unset or does not hold an integer.
constexpr quint32 DefaultSeed = 20261222;

// A control and the literal place of its field in a NESticle save state.
struct Field
{
    // Counted from the start of the file, not an address for ReadByte or WriteByte. The model is
    // thus indexed without using the code under test.
    qint64 offset;
    int width;
    [[nodiscard]] int maximum() const { return width == 1 ? 255 : 65535; }
};

// Pairs the object name by which the test finds a control with the place its value must end up.
struct Box
{
    const char *name;
    Field field;
};

// The position in this list is also the index into m_items and m_loadedItems. The offsets do not
// simply ascend: chkCross is at 0x278A and chkPlunger at 0x2789, so the pairs must stay as they
// are.
const std::array<Box, 8> ItemBoxes{{{"chkCandle", {0x2785, 1}}, {"chkGlove", {0x2786, 1}},
                                     {"chkRaft", {0x2787, 1}}, {"chkBoots", {0x2788, 1}},
                                     {"chkCross", {0x278A, 1}}, {"chkPlunger", {0x2789, 1}},
                                     {"chkKey", {0x278C, 1}}, {"chkHammer", {0x278B, 1}}}};
const std::array<Box, 8> SpellBoxes{{{"chkShield", {0x277B, 1}}, {"chkJump", {0x277C, 1}},
                                      {"chkLife", {0x277D, 1}}, {"chkFairy", {0x277E, 1}},
                                      {"chkFire", {0x277F, 1}}, {"chkReflect", {0x2780, 1}},
                                      {"chkSpell", {0x2781, 1}}, {"chkThunder", {0x2782, 1}}}};
// A vector, unlike the lists above, because editNumbers takes this list and the next one, which
// differ in length. txtExp is the one field of two bytes.
const std::vector<Box> StatBoxes{{"txtWeapon", {0x2777, 1}}, {"txtMagic", {0x2778, 1}},
                                 {"txtLife", {0x2779, 1}},   {"txtCurMagic", {0x2783, 1}},
                                 {"txtCurLife", {0x2784, 1}}, {"txtExp", {0x2775, 2}}};
const std::vector<Box> MiscBoxes{{"txtKeys", {0x2793, 1}}, {"txtRupees", {0x2794, 1}}};
// Two menu items share this one byte, each with a bit of its own, so it is not listed as a box.
constexpr Field StabTechniques{0x2796, 1};

// What a box's text stores, by the rules the player is told; nothing for refused text.
std::optional<int> storedFor(const QString &text, int maximum)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || text.contains('e') || value < 0)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(std::min(value, double(maximum))));
}

} // namespace

// One long test drives the main window and its editors with random choices. Each edit method opens
// or reuses an editor, changes some controls, saves, and applies the same change to m_model by its
// own rules; compareWithModel then checks the file. The state of open editors is remembered
// between cycles, because a window left open keeps its contents. All random choices come from
// m_random, so adding or reordering a draw changes what a given seed does.
class tst_Soak : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QRandomGenerator m_random;
    QByteArray m_model;
    // Not owned: it points to the window that lives on the stack of the test function, and is
    // valid only while that function runs.
    frmMain *m_main = nullptr;

    // What each open editor holds, as the player would remember it.
    std::array<int, 8> m_items{};  // 0, 1, or -1 for grayed
    // The bytes as they were when the item editor was opened. A grayed box has to write its byte
    // back unchanged, and -1 in m_items no longer tells which byte that was.
    std::array<int, 8> m_loadedItems{};
    std::array<bool, 8> m_spells{};
    // Refused text stays here after a failed save, as it does in the box, so later saves from the
    // same window are refused too until the text is replaced or the window reopened.
    std::vector<QString> m_statTexts;
    std::vector<QString> m_miscTexts;

    QString m_path;

    // char may be signed, so the cast keeps a byte such as 0xFF at 255 instead of -1.
    int byteOf(const Field &field) const
    {
        return static_cast<quint8>(m_model.at(field.offset));
    }

    // A word is stored with its high byte first: 1000 becomes 03 and then E8. The value must
    // already be within the field's maximum, since larger ones would lose their upper bits here.
    void setModel(const Field &field, int value)
    {
        const auto at = static_cast<qsizetype>(field.offset);
        if (field.width == 2) {
            m_model[at] = static_cast<char>(value >> 8);
            m_model[at + 1] = static_cast<char>(value & 0xFF);
        } else {
            m_model[at] = static_cast<char>(value);
        }
    }

    int numberOf(const Field &field) const
    {
        return field.width == 2 ? byteOf(field) * 256 + static_cast<quint8>(m_model.at(field.offset + 1)) : byteOf(field);
    }

    // After every save the file is the model, byte for byte; the first byte that differs is named.
    void compareWithModel(int cycle, quint32 seed) const
    {
        const QByteArray file = readFile(m_path);
        // The sizes are compared first, so the loop can index both arrays with the same position.
        // A failed check leaves just this method; the caller has to ask whether the test failed.
        QCOMPARE(file.size(), m_model.size());
        for (qsizetype i = 0; i < file.size(); ++i) {
            if (file.at(i) != m_model.at(i))
                QFAIL(qPrintable(QStringLiteral("cycle %1: byte 0x%2 is 0x%3, not 0x%4; seed %5")
                                     .arg(cycle)
                                     .arg(i, 0, 16)
                                     .arg(quint8(file.at(i)), 2, 16, QLatin1Char('0'))
                                     .arg(quint8(m_model.at(i)), 2, 16, QLatin1Char('0'))
                                     .arg(seed)));
        }
    }

    // Opens the editor from the menu, or now and then closes and reopens it, which re-reads the file.
    QWidget *show(const char *action, const char *name, const std::function<void(QWidget *)> &reread)
    {
        QWidget *window = openWindow(name);
        // The draw happens only when the window is already open, about one time in ten. Otherwise
        // the open window is used as it stands, with what was typed before.
        if (window && m_random.bounded(10) == 0) {
            QPointer<QWidget> closing(window);
            window->close();
            // Closing may only schedule the deletion. Sending the deferred deletes at once lets
            // the QPointer turn null here; if the window survives, the null result fails the
            // caller.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!closing.isNull())
                return nullptr;
            window = nullptr;
        }
        if (!window) {
            if (!chooseFromMenu(m_main, "mnuFile_Editors", action))
                return nullptr;
            window = openWindow(name);
            // The callback runs for a newly opened window only, and refreshes the remembered state
            // from the model. That is the same as reading the file, since the two were found equal
            // after the previous cycle.
            if (window)
                reread(window);
        }
        return window;
    }

    [[nodiscard]] static QStringList save(const QWidget *window)
    {
        // Clicking save may open a message box that blocks until it is answered, so the click runs
        // inside the helper that answers boxes. The result lists what they said, as title and
        // text.
        return titlesAndTexts(answeringBoxes([window] { clickSave(window); }));
    }

    QString randomText(int maximum)
    {
        // Four of the twelve outcomes are special: letters, a negative number, a tie and a number
        // above the maximum. The other eight give a whole number within the range. The upper bound
        // of bounded is exclusive, hence maximum + 1.
        switch (m_random.bounded(12)) {
        case 0:
            return QStringLiteral("abc");
        case 1:
            return QStringLiteral("-%1").arg(m_random.bounded(1, 9));
        case 2:
            return QStringLiteral("%1.5").arg(m_random.bounded(maximum));
        case 3:
            return QString::number(maximum + m_random.bounded(1, 1000));
        default:
            return QString::number(m_random.bounded(maximum + 1));
        }
    }

    bool checkedIn(QWidget *window, const char *name) const
    {
        return window->findChild<QCheckBox *>(QLatin1String(name))->checkState() == Qt::Checked;
    }

    void editItems()
    {
        QWidget *window = show("mnuEditor_Item", "frmItemEdit", [this](QWidget *) {
            for (std::size_t i = 0; i < ItemBoxes.size(); ++i) {
                m_loadedItems[i] = byteOf(ItemBoxes[i].field);
                // Only 0 and 1 are plain states; a greater byte shows as grayed. With random bytes
                // in the file, most items start that way.
                m_items[i] = m_loadedItems[i] > 1 ? -1 : m_loadedItems[i];
            }
        });
        QVERIFY(window);
        for (std::size_t i = 0; i < ItemBoxes.size(); ++i) {
            if (m_random.bounded(3) == 0) {
                clickBox(window, ItemBoxes[i].name);
                // A click checks a clear or a grayed box and clears a checked one, so a grayed
                // item can never be reached again by clicking.
                m_items[i] = m_items[i] == 1 ? 0 : 1;
            }
        }
        QCOMPARE(save(window), QStringList{QStringLiteral("Saved Items!: Saved Item Information")});
        // Saving writes all eight items. One that is still grayed keeps its loaded byte, say 0x57,
        // while the others become 0 or 1.
        for (std::size_t i = 0; i < ItemBoxes.size(); ++i)
            setModel(ItemBoxes[i].field, m_items[i] == -1 ? m_loadedItems[i] : m_items[i]);
    }

    void editSpells()
    {
        QWidget *window = show("mnuEditor_Magic", "frmMagicEdit", [this](QWidget *) {
            for (std::size_t i = 0; i < SpellBoxes.size(); ++i)
                m_spells[i] = byteOf(SpellBoxes[i].field) != 0;
        });
        QVERIFY(window);
        for (std::size_t i = 0; i < SpellBoxes.size(); ++i) {
            if (m_random.bounded(3) == 0) {
                clickBox(window, SpellBoxes[i].name);
                m_spells[i] = !m_spells[i];
            }
            // Checked for every spell, clicked or not, so a box that loaded wrongly or changed
            // along with another is caught before the save.
            QCOMPARE(checkedIn(window, SpellBoxes[i].name), m_spells[i]);
        }
        QCOMPARE(save(window), QStringList{QStringLiteral("Saved Magic!: Saved Magic Information")});
        // A save makes the bytes uniform: a loaded 0x57 shows as checked and is stored as 8 even
        // if nobody clicked that box.
        for (std::size_t i = 0; i < SpellBoxes.size(); ++i)
            setModel(SpellBoxes[i].field, m_spells[i] ? 8 : 0);
    }

    void editNumbers(const char *action, const char *name, const std::vector<Box> &boxes, std::vector<QString> &texts)
    {
        QWidget *window = show(action, name, [&](QWidget *opened) {
            texts.clear();
            for (const Box &box : boxes) {
                texts.push_back(QString::number(numberOf(box.field)));
                QCOMPARE(opened->findChild<QLineEdit *>(QLatin1String(box.name))->text(), texts.back());
            }
        });
        QVERIFY(window);
        // A QCOMPARE that fails inside the callback leaves only the callback. If it stopped before
        // the last box, the texts are too few, and indexing them below would run past the end.
        QCOMPARE(texts.size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (m_random.bounded(3) == 0) {
                texts[i] = randomText(boxes[i].field.maximum());
                QVERIFY(typeInto(window, boxes[i].name, texts[i]));
            }
        }
        const QStringList shown = save(window);
        std::vector<int> stored;
        // All texts are judged before the model changes. One refused text returns early with the
        // model untouched, and the comparison after the cycle then proves that the valid fields
        // were not written either.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const std::optional<int> value = storedFor(texts[i], boxes[i].field.maximum());
            if (!value) { // refused: the box says why, and nothing of this editor is written
                QCOMPARE(shown.size(), 1);
                QVERIFY2(shown[0].startsWith(QStringLiteral("Quindrel: ")), qPrintable(shown[0]));
                return;
            }
            stored.push_back(*value);
        }
        // The two editors differ on success: the stats editor confirms with a box, the other one
        // closes the save silently.
        QCOMPARE(shown, qstrcmp(name, "frmStatEdit") == 0
                            ? QStringList{QStringLiteral("Saved Stats: Saved Statistical Information")}
                            : QStringList{});
        for (std::size_t i = 0; i < boxes.size(); ++i)
            setModel(boxes[i].field, stored[i]);
    }

    void editStabs()
    {
        auto *downward = m_main->findChild<QAction *>(QStringLiteral("mnuDownwardStab"));
        auto *upward = m_main->findChild<QAction *>(QStringLiteral("mnuUpwardStab"));
        if (m_random.bounded(2) == 0)
            QVERIFY(chooseFromMenu(m_main, "mnuFile_Editors", "mnuDownwardStab"));
        if (m_random.bounded(2) == 0)
            QVERIFY(chooseFromMenu(m_main, "mnuFile_Editors", "mnuUpwardStab"));
        QVERIFY(chooseFromMenu(m_main, "mnuFile", "mnuFile_Save"));
        // Only the bits 0x10 and 0x04 belong to the two menu items, and the other six must
        // survive. For FF with just the downward item checked, the result is EB | 10 = FB.
        setModel(StabTechniques, (byteOf(StabTechniques) & ~0x14) | (downward->isChecked() ? 0x10 : 0)
                                     | (upward->isChecked() ? 0x04 : 0));
    }

private slots:
    void initTestCase() { BoxAnswerer::instance(); }

    // A box that no step was waiting for fails the test here, even if the file came out right.
    void cleanup()
    {
        const QStringList unexpected = takeUnexpectedBoxes();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    void randomEditsKeepTheFileAsTheModel()
    {
        bool seeded = false;
        // The flag tells a seed of 0 that was really given from a variable that is missing or not
        // a number, as both return 0.
        const auto chosen = static_cast<quint32>(qEnvironmentVariableIntValue("QUINDREL_SOAK_SEED", &seeded));
        const quint32 seed = seeded ? chosen : DefaultSeed;
        m_random.seed(seed);
        qInfo("seed %u (QUINDREL_SOAK_SEED=N runs another)", seed);

        // The highest field lies at 0x2796, so 0x2797 bytes are the part with fields. The 32 bytes
        // behind it must come through each save unchanged.
        m_model = QByteArray(0x2797 + 32, '\0');
        // Random filling gives the editors values they would not write themselves, such as item
        // bytes above 1 and spell bytes other than 0 and 8.
        for (char &byte : m_model)
            byte = static_cast<char>(m_random.bounded(256));
        m_path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(writeFile(m_path, m_model));

        frmMain window;
        m_main = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.useSaveState(m_path, 0, &window));

        QElapsedTimer clock;
        clock.start();
        for (int cycle = 0; cycle < Cycles; ++cycle) {
            switch (m_random.bounded(5)) {
            case 0:
                editItems();
                break;
            case 1:
                editSpells();
                break;
            case 2:
                editNumbers("mnuEditors_Stats", "frmStatEdit", StatBoxes, m_statTexts);
                break;
            case 3:
                editNumbers("mnuEditor_Misc", "frmMiscEdit", MiscBoxes, m_miscTexts);
                break;
            default:
                editStabs();
                break;
            }
            // A failed check in an edit method returns from that method only. Without this test
            // the loop would carry on with a model that no longer matches the windows.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("failed in cycle %1, seed %2").arg(cycle).arg(seed)));
            compareWithModel(cycle, seed);
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d edit-and-save cycles in %lld ms", Cycles, clock.elapsed());
        m_main = nullptr;
    }
};

// The windows are real widgets, so this needs the full QApplication and a platform to show them
// on.
QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
