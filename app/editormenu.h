#pragma once

// The windows of the main window's Editors menu, one row each: its action's object name and text,
// the name of its picture in docs/editing.md's gallery (tools/windowpictures), and how it is made
// for the open save state. A window that is an EditorWindow reads the file before it shows (and is not shown
// when that fails), follows the save state chosen next and reads the file again after a restore;
// any other window is only made and shown.

#include "editors/frmcheck.h"
#include "editors/frmitemedit.h"
#include "editors/frmmagicedit.h"
#include "editors/frmmiscedit.h"
#include "editors/frmquestedit.h"
#include "editors/frmstatedit.h"

#include <array>
#include <memory>

struct EditorEntry
{
    const char *action;
    const char *text;
    const char *picture;
    std::unique_ptr<QWidget> (*make)(Quindrel::SaveStateDocument &document);
};

template<typename Window>
std::unique_ptr<QWidget> makeEditor(Quindrel::SaveStateDocument &document)
{
    return std::make_unique<Window>(document);
}

// In the menu's order; a new window is one row.
inline constexpr auto Editors = std::to_array<EditorEntry>({
    {"mnuEditor_Item", "Item Editor", "item-editor.png", makeEditor<frmItemEdit>},
    {"mnuEditor_Magic", "Magic Editor", "magic-editor.png", makeEditor<frmMagicEdit>},
    {"mnuEditors_Stats", "Statistics Editor", "statistics-editor.png", makeEditor<frmStatEdit>},
    {"mnuEditor_Misc", "Misc. Editor", "misc-editor.png", makeEditor<frmMiscEdit>},
    {"mnuEditor_Quest", "&Quest", "quest-editor.png", makeEditor<frmQuestEdit>},
    {"mnuEditor_Check", "&Check", "check.png", makeEditor<frmCheck>},
});
