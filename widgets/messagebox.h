#pragma once

// Every message box of the program goes through here: the confirmations and texts of the windows,
// and the warning in which a failed file access or a refused value is reported. Each box has a
// parent window and the program's icon, and shows its text as plain text, whatever it holds.

#include <QMessageBox>

namespace Quindrel {
class SaveStateError;
}

namespace MessageBox {

/// Shows a box over parent with an OK button and waits until the player closes it.
void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

/// Asks a question over parent, with the program's name as title; true for Yes, false for No.
[[nodiscard]] bool ask(QWidget *parent, const QString &text);

/// Warns, with the exclamation icon and the program's name as title, that something failed.
void warn(QWidget *parent, const QString &text);

/// Reports why a field access or a value failed.
void showError(QWidget *parent, const Quindrel::SaveStateError &error);

} // namespace MessageBox
