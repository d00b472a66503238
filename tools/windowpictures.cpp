// Draws the program's windows, as they stand on a real save state, to PNG pictures under a
// palette of the desktop's: light (Qt's own) or dark. For the README's pictures; the windows are
// drawn as Qt draws them, without the window manager's frame.
//   windowpictures light|dark OUTPUT_FOLDER SAVE_STATE

#include "app/editormenu.h"
#include "app/frmmain.h"
#include "savestate/document/savestatedocument.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>

#include <cstdio>

namespace {

QPalette darkPalette()
{
    QPalette night;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        night.setColor(group, QPalette::Window, QColor(45, 45, 48));
        night.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
        night.setColor(group, QPalette::Base, QColor(30, 30, 30));
        night.setColor(group, QPalette::AlternateBase, QColor(45, 45, 48));
        night.setColor(group, QPalette::Text, QColor(230, 230, 230));
        night.setColor(group, QPalette::Button, QColor(60, 60, 64));
        night.setColor(group, QPalette::ButtonText, QColor(230, 230, 230));
        night.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        night.setColor(group, QPalette::HighlightedText, Qt::white);
        night.setColor(group, QPalette::ToolTipBase, QColor(60, 60, 64));
        night.setColor(group, QPalette::ToolTipText, QColor(230, 230, 230));
    }
    night.setColor(QPalette::Disabled, QPalette::Text, QColor(140, 140, 140));
    night.setColor(QPalette::Disabled, QPalette::WindowText, QColor(140, 140, 140));
    night.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 140, 140));
    return night;
}

// Each window of the Editors menu's table, drawn to its picture.
bool drawEditors(Quindrel::SaveStateDocument &document, const QDir &out)
{
    for (const EditorEntry &entry : Editors) {
        const std::unique_ptr<QWidget> window = entry.make(document);
        auto *editor = qobject_cast<EditorWindow *>(window.get());
        if (editor && !editor->loadOrReport(nullptr))
            return false;
        window->show();
        QCoreApplication::processEvents();
        if (!window->grab().save(out.filePath(QLatin1String(entry.picture))))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: windowpictures light|dark OUTPUT_FOLDER SAVE_STATE\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (arguments.at(1) == QLatin1String("dark"))
        QApplication::setPalette(darkPalette());
    const QDir out(arguments.at(2));
    Quindrel::SaveStateDocument document(arguments.at(3), 0);

    frmMain main;
    main.show();
    if (!main.useSaveState(arguments.at(3), 0, &main))
        return 1;
    QCoreApplication::processEvents();
    const bool drawn = main.grab().save(out.filePath(QStringLiteral("main-window.png"))) && drawEditors(document, out);
    return drawn ? 0 : 1;
}
