#pragma once

// The windows' side of main(): the QApplication, the main window and "quindrel FILE". Outside
// Windows it is a module of its own (quindrel-gui), loaded only when the windows are wanted,
// so that the command line's verbs load no library of the windows.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int quindrelRunGui(int argc, char **argv, const char *version);
