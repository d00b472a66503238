#include "editors/frmmiscedit.h"

#include <array>

namespace {

using namespace Quindrel::Fields;
using Quindrel::editableValueOf;

constexpr std::array<TextBoxRow, 2> Rows{{
    {"Label1", {8, 8, 41, 17}, "txtKeys", {56, 8, 33, 17}, editableValueOf(Keys)},
    {"Label2", {0, 32, 49, 17}, "txtRupees", {56, 32, 33, 17}, editableValueOf(Rupees)},
}};

} // namespace

// The only editor whose Save confirms nothing.
frmMiscEdit::frmMiscEdit(Quindrel::SaveStateDocument &document)
    : TextBoxEditor(document, "frmMiscEdit", QStringLiteral("Misc"), QSize(97, 96), Rows, QRect(8, 56, 81, 33),
                    std::nullopt)
{
}
