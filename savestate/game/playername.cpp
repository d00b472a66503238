#include "savestate/game/playername.h"

#include "savestate/game/saveerror.h"

namespace Quindrel {

namespace {

constexpr std::uint8_t FirstDigitTile = 0xD0;
constexpr std::uint8_t FirstLetterTile = 0xDA;
constexpr std::uint8_t DashTile = 0xF6;
constexpr std::uint8_t DotTile = 0xCF;

} // namespace

std::optional<QChar> nameCharacter(std::uint8_t tile)
{
    if (tile >= FirstDigitTile && tile < FirstDigitTile + 10)
        return QChar(u'0' + (tile - FirstDigitTile));
    if (tile >= FirstLetterTile && tile < FirstLetterTile + 26)
        return QChar(u'A' + (tile - FirstLetterTile));
    switch (tile) {
    case BlankTile:
        return QLatin1Char(' ');
    case DashTile:
        return QLatin1Char('-');
    case DotTile:
        return QLatin1Char('.');
    default:
        return std::nullopt;
    }
}

QString playerNameFromTiles(QByteArrayView tiles)
{
    QString name;
    for (const char tile : tiles)
        name += nameCharacter(static_cast<std::uint8_t>(tile)).value_or(QLatin1Char('?'));
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

namespace {

// How a message names a character: quoted where it can be seen; by its code where it cannot (a
// tab, a NUL, a blank other than the grid's).
QString named(QStringView character)
{
    const char32_t code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1]) : character[0].unicode();
    if (QChar::isPrint(code) && (!QChar::isSpace(code) || code == U' '))
        return QLatin1Char('"') + character.toString() + QLatin1Char('"');
    return QStringLiteral("U+%1, a character that cannot be seen,")
        .arg(QString::number(static_cast<uint>(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

} // namespace

QByteArray playerNameTiles(const QString &text)
{
    Q_ASSERT(text.size() <= PlayerNameLength);
    QByteArray tiles(PlayerNameLength, static_cast<char>(BlankTile));
    for (qsizetype i = 0; i < text.size() && i < PlayerNameLength; ++i) {
        char16_t c = text.at(i).unicode();
        // Only a to z are taken as upper case: no other letter becomes one of the grid's
        // (the dotless i, the long s and the Kelvin sign would).
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        std::uint8_t tile = 0;
        if (c >= u'A' && c <= u'Z')
            tile = static_cast<std::uint8_t>(FirstLetterTile + (c - u'A'));
        else if (c >= u'0' && c <= u'9')
            tile = static_cast<std::uint8_t>(FirstDigitTile + (c - u'0'));
        else if (c == u' ')
            tile = BlankTile;
        else if (c == u'-')
            tile = DashTile;
        else if (c == u'.')
            tile = DotTile;
        else
            throw SaveStateError(QStringLiteral("%1 is not in the game's name grid, which has the letters A to Z, "
                                                "the digits 0 to 9, the blank, \"-\" and \".\".")
                                     .arg(named(QStringView(text).mid(i, text.at(i).isHighSurrogate() ? 2 : 1))));
        tiles[i] = static_cast<char>(tile);
    }
    return tiles;
}

} // namespace Quindrel
