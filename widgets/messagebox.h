#pragma once

// Every message box of the program goes through here: the confirmations and texts of the windows,
// and the warning in which a failed file access or a refused value is reported. Each box has a
// parent window and the program's icon, and shows its text as plain text, whatever it holds.
// A test answers the boxes in the player's place: setAnswerer() gives it each box as it opens.

#include <QMessageBox>

#include <functional>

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

/// Shows box, which the caller has filled in (a question, say), as every box of the program is
/// shown: over its parent, in the windows' font and icon, as wide as its title, its text plain.
/// Returns the standard button that closed it (NoButton when it was closed otherwise).
QMessageBox::StandardButton exec(QMessageBox &box);

/// Stands in for the player: called with each box once it is shown and its event loop runs, it
/// returns the button to press (a button the box lacks closes it as Escape does). An empty
/// answerer gives the boxes back to the player.
using Answerer = std::function<QMessageBox::StandardButton(QMessageBox &box)>;
void setAnswerer(Answerer answerer);

} // namespace MessageBox
