// Opening each editor from the Editors menu (create, read its fields, show) and pressing its Save
// (write its fields; the confirmation box, answered at once, included): median and worst of many
// rounds, in microseconds, on the offscreen platform.

#include "app/frmmain.h"
#include "tests/support/windows.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 200;

struct Editor
{
    const char *action;
    const char *window;
    const char *label;
};

void print(const char *what, std::vector<double> &microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    std::printf("  %-28s median %7.0f us   worst %7.0f us\n", what, microseconds[microseconds.size() / 2],
                microseconds.back());
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZELDA2.ST0"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(0x2797, '\1')) != 0x2797)
        return 1;
    file.close();

    frmMain main;
    main.show();
    if (!main.useSaveState(path, 0, &main))
        return 1;

    // Answers each confirmation box as soon as it is shown.
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
    });
    answer.start();

    const std::vector<Editor> editors{{"mnuEditor_Item", "frmItemEdit", "Item Editor"},
                                      {"mnuEditor_Magic", "frmMagicEdit", "Magic Editor"},
                                      {"mnuEditors_Stats", "frmStatEdit", "Statistics Editor"},
                                      {"mnuEditor_Misc", "frmMiscEdit", "Misc. Editor (no box)"}};
    std::printf("Editors, %d rounds each, offscreen platform\n", Rounds);
    for (const Editor &editor : editors) {
        std::vector<double> opening;
        std::vector<double> saving;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            main.findChild<QAction *>(QLatin1String(editor.action))->trigger();
            QWidget *window = TestSupport::openWindow(editor.window);
            opening.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);

            auto *save = window->findChild<QPushButton *>(QStringLiteral("cmdSave"));
            clock.restart();
            save->click();
            saving.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);

            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("%s\n", editor.label);
        print("open (create, read, show)", opening);
        print("Save", saving);
    }
    return 0;
}
