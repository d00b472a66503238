#include "widgets/messagebox.h"

#include "savestate/saveerror.h"
#include "widgets/windowlook.h"

#include <QGridLayout>

namespace MessageBox {

namespace {

QMessageBox::StandardButton run(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons)
{
    Q_ASSERT(parent);
    QMessageBox box(icon, title, text, buttons, parent);
    // Text from the player or the file system must never become markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(WindowLook::windowIcon());
    box.setFont(WindowLook::windowFont());
    // Wide enough for its title, which the window manager would otherwise cut.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(title) + 120;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    (void)run(parent, icon, title, text, QMessageBox::Ok);
}

bool ask(QWidget *parent, const QString &text)
{
    return run(parent, QMessageBox::Question, QStringLiteral("Quindrel"), text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void warn(QWidget *parent, const QString &text)
{
    show(parent, QMessageBox::Warning, QStringLiteral("Quindrel"), text);
}

void showError(QWidget *parent, const Quindrel::SaveStateError &error)
{
    warn(parent, error.message());
}

} // namespace MessageBox
