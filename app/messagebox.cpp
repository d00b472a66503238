/*
 * Shows plain texts and save state errors through one modal box.
 */
#include "messagebox.h"

#include "quindrel.h"

namespace MessageBox {

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // Can live on the stack, since exec() runs its own event loop until the box closes.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void showError(QWidget *parent, const Quindrel::SaveStateError &error)
{
    show(parent, QMessageBox::Warning, QStringLiteral("Quindrel"), error.message());
}

} // namespace MessageBox
