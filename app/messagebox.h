#pragma once

// Every message box of the program: the confirmations and texts of the windows, and the one box
// in which a failed file access is reported.

#include <QMessageBox>

namespace Quindrel {
class SaveStateError;
}

namespace MessageBox {

/// Shows a box with an OK button and waits until the player closes it.
void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

/// Reports why a field access or a value failed, with the exclamation icon.
void showError(QWidget *parent, const Quindrel::SaveStateError &error);

} // namespace MessageBox
