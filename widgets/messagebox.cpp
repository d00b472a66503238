#include "widgets/messagebox.h"

#include "savestate/quindrel.h"
#include "widgets/windowlook.h"

namespace MessageBox {

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    Q_ASSERT(parent);
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Text from the player or the file system must never become markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowIcon(WindowLook::windowIcon());
    box.exec();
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
