// A soak: thousands of random edits and saves through the real windows on one save state. The
// test keeps its own model of the file, from the rules a player is told (grayed items kept, spells
// stored as 8, numbers clamped and rounded half to even, refused text writing nothing), and at the
// end the file must be exactly that model. Seeded: QUINDREL_SOAK_SEED=N replays a failure.

#include "fieldmap.h"
#include "frmmain.h"
#include "messageboxes.h"
#include "quindrel.h"
#include "testsupport.h"
#include "windows.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <optional>

using namespace TestSupport;
namespace Fields = Quindrel::Fields;

namespace {

constexpr int MaxCycles = 4000;
constexpr qint64 TimeBudgetMs = 4000;

struct Box
{
    const char *name;
    Quindrel::Field field;
};

const std::array<Box, 8> ItemBoxes{{{"chkCandle", Fields::Candle}, {"chkGlove", Fields::Glove},
                                     {"chkRaft", Fields::Raft}, {"chkBoots", Fields::Boots},
                                     {"chkCross", Fields::Cross}, {"chkPlunger", Fields::Plunger},
                                     {"chkKey", Fields::Key}, {"chkHammer", Fields::Hammer}}};
const std::array<Box, 8> SpellBoxes{{{"chkShield", Fields::Shield}, {"chkJump", Fields::Jump},
                                      {"chkLife", Fields::Life}, {"chkFairy", Fields::Fairy},
                                      {"chkFire", Fields::Fire}, {"chkReflect", Fields::Reflect},
                                      {"chkSpell", Fields::Spell}, {"chkThunder", Fields::Thunder}}};
const std::vector<Box> StatBoxes{{"txtWeapon", Fields::WeaponPower}, {"txtMagic", Fields::MaxMagicPower},
                                 {"txtLife", Fields::MaxLife},       {"txtCurMagic", Fields::CurrentMagicPower},
                                 {"txtCurLife", Fields::CurrentLife}, {"txtExp", Fields::Experience}};
const std::vector<Box> MiscBoxes{{"txtKeys", Fields::Keys}, {"txtRupees", Fields::Rupees}};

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

class tst_Soak : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QRandomGenerator m_random;
    QByteArray m_model;
    frmMain *m_main = nullptr;

    // What each open editor holds, as the player would remember it.
    std::array<int, 8> m_items{};  // 0, 1, or -1 for grayed
    std::array<int, 8> m_loadedItems{};
    std::array<bool, 8> m_spells{};
    std::vector<QString> m_statTexts;
    std::vector<QString> m_miscTexts;

    int byteOf(const Quindrel::Field &field) const
    {
        return byteAt(m_model, field.offset);
    }

    void setModel(const Quindrel::Field &field, int value)
    {
        const auto at = static_cast<qsizetype>(field.offset);
        if (field.width == 2) {
            m_model[at] = static_cast<char>(value >> 8);
            m_model[at + 1] = static_cast<char>(value & 0xFF);
        } else {
            m_model[at] = static_cast<char>(value);
        }
    }

    int numberOf(const Quindrel::Field &field) const
    {
        return field.width == 2 ? byteOf(field) * 256 + byteAt(m_model, field.offset + 1) : byteOf(field);
    }

    // Opens the editor from the menu, or now and then closes and reopens it, which re-reads the file.
    QWidget *show(const char *action, const char *name, const std::function<void(QWidget *)> &reread)
    {
        QWidget *window = openWindow(name);
        if (window && m_random.bounded(10) == 0) {
            QPointer<QWidget> closing(window);
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!closing.isNull())
                return nullptr;
            window = nullptr;
        }
        if (!window) {
            m_main->findChild<QAction *>(QLatin1String(action))->trigger();
            window = openWindow(name);
            if (window)
                reread(window);
        }
        return window;
    }

    static void save(const QWidget *window)
    {
        answeringBoxes([window] { clickSave(window); });
    }

    QString randomText(int maximum)
    {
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
                m_items[i] = m_loadedItems[i] > 1 ? -1 : m_loadedItems[i];
            }
        });
        QVERIFY(window);
        for (std::size_t i = 0; i < ItemBoxes.size(); ++i) {
            if (m_random.bounded(3) == 0) {
                clickBox(window, ItemBoxes[i].name);
                m_items[i] = m_items[i] == 1 ? 0 : 1;
            }
        }
        save(window);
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
            QCOMPARE(checkedIn(window, SpellBoxes[i].name), m_spells[i]);
        }
        save(window);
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
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (m_random.bounded(3) == 0) {
                texts[i] = randomText(boxes[i].field.maximum());
                typeInto(window, boxes[i].name, texts[i]);
            }
        }
        save(window);
        std::vector<int> stored;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const std::optional<int> value = storedFor(texts[i], boxes[i].field.maximum());
            if (!value)
                return; // refused: nothing of this editor is written
            stored.push_back(*value);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            setModel(boxes[i].field, stored[i]);
    }

    void editStabs()
    {
        auto *downward = m_main->findChild<QAction *>(QStringLiteral("mnuDownwardStab"));
        auto *upward = m_main->findChild<QAction *>(QStringLiteral("mnuUpwardStab"));
        if (m_random.bounded(2) == 0)
            downward->trigger();
        if (m_random.bounded(2) == 0)
            upward->trigger();
        m_main->findChild<QAction *>(QStringLiteral("mnuFile_Save"))->trigger();
        setModel(Fields::StabTechniques, upward->isChecked() ? 255 : downward->isChecked() ? 16 : 0);
    }

private slots:
    void initTestCase()
    {
        // The offscreen platform says at every raise() that it cannot; thousands of times here.
        static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                standard(type, context, message);
        });
    }

    void randomEditsEndInTheModel()
    {
        bool seeded = false;
        const quint32 seed = qEnvironmentVariableIntValue("QUINDREL_SOAK_SEED", &seeded);
        m_random.seed(seeded ? seed : QRandomGenerator::global()->generate());
        const quint32 used = seeded ? seed : static_cast<quint32>(m_random.generate());
        m_random.seed(used);
        qInfo("seed %u (QUINDREL_SOAK_SEED=%u replays this run)", used, used);

        m_model = QByteArray(SaveStateSize + 32, '\0');
        for (char &byte : m_model)
            byte = static_cast<char>(m_random.bounded(256));
        const QString path = m_dir.filePath(QStringLiteral("ZELDA2.ST0"));
        QVERIFY(writeFile(path, m_model));

        frmMain window;
        m_main = &window;
        window.show();
        Quindrel::SaveStatePath = path;
        window.EnableEditing();
        window.LoadFile();

        QElapsedTimer clock;
        clock.start();
        int cycles = 0;
        for (; cycles < MaxCycles && clock.elapsed() < TimeBudgetMs; ++cycles) {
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
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("failed in cycle %1, seed %2").arg(cycles).arg(used)));
        }
        qInfo("%d edit-and-save cycles in %lld ms", cycles, clock.elapsed());
        QVERIFY(cycles >= 100);
        const QByteArray file = readFile(path);
        QCOMPARE(file.size(), m_model.size());
        for (qsizetype i = 0; i < file.size(); ++i)
            QVERIFY2(file[i] == m_model[i], qPrintable(QStringLiteral("byte 0x%1, seed %2").arg(i, 0, 16).arg(used)));
        m_main = nullptr;
    }
};

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
