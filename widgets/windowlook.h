#pragma once

// The look that Quindrel's windows share: Arial 8.25 pt, a fixed client area, a close button and
// no minimize or maximize button.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <Qt>

class QWidget;

namespace WindowLook {

/// Arial 8.25 pt, the font of every window.
[[nodiscard]] QFont windowFont();

/// The program's icon, in its 16 x 16 and 32 x 32 pictures.
[[nodiscard]] QIcon windowIcon();

/// The title bar of a fixed window: a caption and a close button only.
inline constexpr Qt::WindowFlags FixedWindowFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                    | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

/// Gives window its font and the icon of the program, and fixes its client area at clientSize.
/// A screen reader announces it as a window, or a dialog when it is one.
void setUpFixedWindow(QWidget *window, QSize clientSize);

/// Marks a box whose value the game would not set, or takes the mark away. The mark sets both
/// colours that it changes, so that it reads alike under light and dark palettes, and it does not
/// depend on colour alone: a marked check box's caption is bold.
void markOutsideGameRange(QWidget *box, bool marked);

/// The amber behind a value that the game would not use; black reads on it at 15:1.
inline const QColor OutsideGameRangeBackground(255, 214, 102);

} // namespace WindowLook
