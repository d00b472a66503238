// The page's way into the core: every call takes and gives JSON text (or a file's path in the
// module's memory file system), and a refusal comes back as {"error": message}, the core's own
// message, so that the page never has to catch a C++ exception.

#include "savestate/document/quindrel.h"
#include "savestate/formats/saveformat.h"
#include "savestate/game/saveerror.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <emscripten/bind.h>

#include <functional>
#include <string>

namespace {

using namespace Quindrel;

std::string toText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Runs call, giving its answer, or the core's message when it refuses.
std::string answer(const std::function<QJsonObject()> &call)
{
    try {
        return toText(call());
    } catch (const SaveStateError &error) {
        return toText({{QStringLiteral("error"), error.message()}});
    }
}

std::string formatOf(const std::string &path, int slot)
{
    return answer([&] {
        const SaveFormat &format = checkSaveState(QString::fromStdString(path), slot);
        return QJsonObject{{QStringLiteral("format"), format.name()}};
    });
}

} // namespace

EMSCRIPTEN_BINDINGS(quindrel)
{
    emscripten::function("formatOf", &formatOf);
}
