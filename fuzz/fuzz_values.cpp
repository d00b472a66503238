// libFuzzer target for the text that a player types into a box, for HexToValue, and for the texts
// that reach a message box (a typed text, a file's name).
// A text is either refused, with a short message, or taken as a whole number from 0 up, rounded
// exactly as a double of the same short text rounds; a refused text never reaches the file. Any
// other outcome aborts.

#include "savestate/document/quindrel.h"
#include "savestate/document/savestatefile.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkValueText(const QString &text, int maximum)
{
    QString refusal;
    try {
        const qint64 whole = Quindrel::wholeNumberFromText(text, maximum);
        require(whole >= 0 && whole <= Quindrel::LargestWholeNumber);
        // Where a double holds the text exactly enough (few digits), the exact rounding agrees
        // with rounding the double half to even.
        const QString trimmed = text.trimmed();
        if (trimmed.size() <= 12 && !trimmed.startsWith(QLatin1Char('-'))) {
            const double value = trimmed.toDouble();
            require(whole == static_cast<qint64>(std::nearbyint(std::min(value, 1e9))));
        }
    } catch (const Quindrel::SaveStateError &error) {
        refusal = error.message();
        // The message quotes the start of the text as typed, no more and unchanged: what a
        // message box then shows as plain text.
        const QString start = text.size() > 24 ? text.left(24) + QChar(0x2026) : text;
        require(refusal.startsWith(QLatin1Char('"') + start + QLatin1String("\" is ")));
    }

    // The save state does not exist: an accepted text gets as far as the file and is stopped there,
    // a refused one is stopped first, with the same message.
    try {
        if (maximum == 0xFF)
            Quindrel::WriteByte(0x0796, text);
        else
            Quindrel::WriteWord(0x0775, text);
        require(false);
    } catch (const Quindrel::SaveStateError &error) {
        if (refusal.isEmpty())
            require(error.message().contains(QLatin1String("does not exist")));
        else
            require(error.message() == refusal);
    }
}

// A file's name reaches its message as it is: the folder, a separator, the name, the reason.
void checkNameInMessage(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('/')) || text.contains(QChar(u'\0')))
        return;
    const QString path = QStringLiteral("/nonexistent/quindrel-fuzz/") + text;
    try {
        const Quindrel::SaveStateFile file(path, 0, Quindrel::SaveStateFile::Access::Read);
        require(false);
    } catch (const Quindrel::SaveStateError &error) {
        const QString reason = text.contains(QChar::ReplacementCharacter)
                                   ? QStringLiteral("Its name is not valid UTF-8 text, so Quindrel cannot be sure to "
                                                    "open this very file. Rename it to open it.")
                                   : QStringLiteral("The file does not exist.");
        require(error.message() == QStringLiteral("Cannot read the save state ") + path + QStringLiteral(":\n") + reason);
    }
}

void checkHexText(const QString &text)
{
    const std::uint32_t value = Quindrel::HexToValue(text);
    QString digits = text.left(2).compare(QLatin1String("&H"), Qt::CaseInsensitive) == 0 ? text.mid(2) : text;
    digits = (QStringLiteral("0000000") + digits).right(8);
    bool allHex = digits.size() == 8;
    for (const QChar c : digits)
        allHex = allHex && QStringLiteral("0123456789abcdefABCDEF").contains(c);
    require(allHex ? value == digits.toUInt(nullptr, 16) : value == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Quindrel::SaveStatePath = QStringLiteral("/nonexistent/quindrel-fuzz/ZELDA2.ST0");
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkValueText(text, 0xFF);
    checkValueText(text, 0xFFFF);
    checkHexText(text);
    checkNameInMessage(text);
    return 0;
}
