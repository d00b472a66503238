#pragma once

// Enter on a list does what its window's OK does, as a double-click on one of its items does.

#include <functional>

class QWidget;

namespace EnterKey {

/// Runs action whenever Enter or Return is pressed while widget has the focus; the key then goes
/// no further.
void runOnEnter(QWidget *widget, std::function<void()> action);

} // namespace EnterKey
