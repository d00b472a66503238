/*
 * Settles which format a file belongs to, or refuses the file with a reason for the player.
 * formatOf() asks the formats of the table in turn for a claim and keeps the strongest; claim()
 * tries the first bytes, then the size, then the name, which isSaveFileName() looks up among
 * endings gathered once from the formats' descriptions. That lookup knows a format by its index in
 * formats(), held as a bit, so index and bit must stay in step. The remaining functions derive
 * lists and texts from the same table, and MemoryBytes serves bounds-checked reads from bytes
 * already in memory.
 */
#include "savestate/formats/formats.h"

#include "savestate/game/saveerror.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace Quindrel {

// The table is a local static, built on the first call, so the span returned stays valid for the
// rest of the run. A format's position also decides its bit in NameEnding::formats.
std::span<const SaveFormat *const> formats()
{
    // Where two formats claim a file alike, the first wins.
    static const auto table = std::to_array<const SaveFormat *>({
        &fceuxFormat(),  &mednafenFormat(),    &nestopiaFormat(), &retroArchFormat(),
        &mesenFormat(),  &batterySaveFormat(), &nesticleFormat(),
    });
    return table;
}

namespace {

// Other kinds of files that a player may pick by mistake, by their first bytes.
struct ForeignMagic
{
    QByteArrayView magic;
    const char *kind;
};

// Lengths are given because some magics hold bytes that are no text. The ELF literal is in two
// pieces because a hex escape takes in every hex digit after it, and the E would become part of
// it.
constexpr std::array<ForeignMagic, 8> ForeignMagics{{
    {QByteArrayView("NES\x1A", 4), "a NES game (an iNES ROM)"},
    {QByteArrayView("UNIF", 4), "a NES game (a UNIF ROM)"},
    {QByteArrayView("FDS\x1A", 4), "a Famicom Disk System disk"},
    {QByteArrayView("\x89PNG\r\n\x1A\n", 8), "a PNG picture"},
    {QByteArrayView("PK\x03\x04", 4), "a ZIP archive"},
    {QByteArrayView("PK\x05\x06", 4), "a ZIP archive"},
    {QByteArrayView("7z\xBC\xAF\x27\x1C", 6), "a 7z archive"},
    {QByteArrayView("\x7F" "ELF", 4), "a program"},
}};

// Every format's endings, folded and sorted; a name is looked up by its last endings, as many as
// the ending of most dots has (".state.auto": two), and each costs one binary search.
struct NameEnding
{
    // The ending with its leading dot and without the star: "*.MC0" is kept as ".mc0".
    QString folded;
    std::uint32_t formats = 0; // bit i: formats()[i]
};

struct NameEndings
{
    std::vector<NameEnding> sorted;
    qsizetype mostDots = 0;
};

const NameEndings &nameEndings()
{
    static const NameEndings table = [] {
        NameEndings endings;
        const auto table = formats();
        Q_ASSERT(table.size() <= 32); // a bit of formats each
        for (std::size_t i = 0; i < table.size(); ++i) {
            for (const QString &pattern : table[i]->description().patterns) {
                Q_ASSERT(pattern.startsWith(QLatin1String("*."))); // else endings are no dot's
                // Dropping only the star keeps the first dot, so "*.state.auto" becomes
                // ".state.auto" and counts two dots.
                const QString folded = pattern.sliced(1).toCaseFolded();
                endings.mostDots = std::max(endings.mostDots, folded.count(QLatin1Char('.')));
                const auto same = std::find_if(endings.sorted.begin(), endings.sorted.end(),
                                               [&folded](const NameEnding &ending) { return ending.folded == folded; });
                // Formats that share an ending share one entry: an ending of formats 0 and 3 has
                // the bits 1001, or 9. Separate entries would hide one of them from the binary
                // search, which looks at a single match.
                if (same != endings.sorted.end())
                    same->formats |= 1U << i;
                else
                    endings.sorted.push_back({folded, 1U << i});
            }
        }
        // Sorted only once all endings are in, as the binary search of formatsNaming() needs this
        // order.
        std::sort(endings.sorted.begin(), endings.sorted.end(),
                  [](const NameEnding &a, const NameEnding &b) { return a.folded < b.folded; });
        return endings;
    }();
    return table;
}

// The formats of the table that give their files names like name, one bit each.
std::uint32_t formatsNaming(QStringView name)
{
    const auto &[sorted, mostDots] = nameEndings();
    std::uint32_t found = 0;
    qsizetype dot = name.size();
    for (qsizetype i = 0; i < mostDots; ++i) {
        do
            --dot;
        while (dot >= 0 && name[dot] != u'.');
        // The name has fewer dots than the longest ending; an empty name or one without a dot
        // stops here in the first round and matches nothing.
        if (dot < 0)
            break;
        // Folding each letter as it is compared orders as comparing the folded names does.
        const QStringView ending = name.sliced(dot);
        const auto match = std::lower_bound(sorted.cbegin(), sorted.cend(), ending, [](const NameEnding &a, QStringView b) {
            return QStringView(a.folded).compare(b, Qt::CaseInsensitive) < 0;
        });
        // lower_bound gives the first ending that is not less than the one sought, which may be a
        // different ending or the end of the list.
        if (match != sorted.cend() && QStringView(match->folded).compare(ending, Qt::CaseInsensitive) == 0)
            found |= match->formats;
    }
    return found;
}

// Formats with slots are left out; the message in formatOf() that uses this list names the battery
// save by itself.
QString formatNames()
{
    QStringList names;
    for (const SaveFormat *format : formats()) {
        if (!format->hasSlots())
            names << format->name();
    }
    return inWords(names, QStringLiteral("or"));
}

} // namespace

// The tests run from the strongest claim to the weakest, and the first that holds decides. A
// format may override this, as Mednafen's does to claim gzip files. A head shorter than a magic
// cannot match it, so callers must pass enough bytes.
Claim SaveFormat::claim(QByteArrayView head, qint64 size, const QString &fileName) const
{
    const FormatDescription &format = description();
    if (std::any_of(format.magics.cbegin(), format.magics.cend(), [head](const QByteArray &magic) { return head.startsWith(magic); }))
        return Claim::Magic;
    // A format without a fixed size has -1 here, which must not be compared with the file's size.
    if (format.exactSize >= 0 && size == format.exactSize)
        return Claim::Size;
    if (isSaveFileName(fileName, this))
        return Claim::Name;
    return Claim::None;
}

const SaveFormat &formatOf(QByteArrayView head, qint64 size, const QString &fileName)
{
    // Comes before the claims, since an empty file could still be claimed by its name.
    if (size == 0)
        throw SaveStateError(QStringLiteral("It is empty: perhaps the emulator is writing it right now. Try again once "
                                            "the emulator has finished saving."));
    const SaveFormat *best = nullptr;
    Claim bestClaim = Claim::None;
    for (const SaveFormat *format : formats()) {
        const Claim claim = format->claim(head, size, fileName);
        // Only a strictly stronger claim replaces the best, so among equals the earlier format of
        // the table stays. This needs Claim's values to rise from None through Name and Size to
        // Magic.
        if (claim > bestClaim) {
            best = format;
            bestClaim = claim;
        }
        if (claim == Claim::Magic)
            break; // none claims more strongly, and the first wins
    }
    // A foreign magic outweighs a claim by size or name: a ROM renamed to "game.mc0" is refused as
    // a ROM. It is tested before the name's own refusal so that the player learns what the file
    // really is.
    if (bestClaim != Claim::Magic) {
        for (const ForeignMagic &foreign : ForeignMagics) {
            if (head.startsWith(foreign.magic))
                throw SaveStateError(QStringLiteral("It is %1, not a save state. Choose a save state that the emulator "
                                                    "saved, or the game's battery save.")
                                         .arg(QLatin1String(foreign.kind)));
        }
    }
    // Named as one format's files, which all start with its magic, it holds none of them.
    if (bestClaim == Claim::Name && !best->description().magics.isEmpty())
        throw SaveStateError(QStringLiteral("Its name is one that %1 gives its save states, but its first bytes are not "
                                            "those of one. Choose the state that the emulator saved.")
                                 .arg(best->name()));
    if (!best)
        throw SaveStateError(QStringLiteral("It is no file that Quindrel reads: neither its name nor its first bytes "
                                            "are those of a save state of %1, or of the game's battery save. Choose "
                                            "one of those.")
                                 .arg(formatNames()));
    return *best;
}

QStringList saveFileNamePatterns()
{
    QStringList patterns;
    for (const SaveFormat *format : formats()) {
        for (const QString &pattern : format->fileNamePatterns()) {
            if (!patterns.contains(pattern))
                patterns << pattern;
        }
    }
    return patterns;
}

// The format is found by its address, and its index gives the bit to test: index 4 tests the value
// 16. The check against the end comes first, because a format outside the table has no bit.
bool isSaveFileName(QStringView name, const SaveFormat *format)
{
    const std::uint32_t named = formatsNaming(name);
    if (!format)
        return named != 0;
    const auto table = formats();
    const auto found = std::find(table.begin(), table.end(), format);
    return found != table.end() && (named & (1U << (found - table.begin()))) != 0;
}

std::vector<const SaveFormat *> namedFormats()
{
    std::vector<const SaveFormat *> named;
    for (const SaveFormat *format : formats()) {
        if (format->description().namedAt > 0)
            named.push_back(format);
    }
    // namedAt need not follow the table: NESticle has 1 but stands last there. The sort is not
    // stable, so two formats with the same number could come out in either order.
    std::ranges::sort(named, {}, [](const SaveFormat *format) { return format->description().namedAt; });
    return named;
}

QString emulatorNames()
{
    QStringList names;
    for (const SaveFormat *format : namedFormats()) {
        const FormatDescription &description = format->description();
        QStringList brackets;
        if (!description.detail.isEmpty())
            brackets << description.detail;
        if (!description.alsoIn.isEmpty())
            brackets << QStringLiteral("also in ") + description.alsoIn.join(QStringLiteral(", "));
        // A name with detail D and alsoIn A and B reads "name (D, also in A, B)"; with neither,
        // the brackets are dropped.
        names << (brackets.isEmpty() ? description.name
                                     : QStringLiteral("%1 (%2)").arg(description.name, brackets.join(QStringLiteral(", "))));
    }
    return inWords(names, QStringLiteral("and"));
}

void FileBytes::throwCutShort()
{
    throw SaveStateError(QStringLiteral("It is cut short: it ends before the data that it announces. Save the state "
                                        "again in the emulator, then open it again."));
}

void MemoryBytes::readInto(qint64 offset, qint64 length, char *out)
{
    // The length is compared with what is left after offset, as offset + length could overflow. Of
    // 100 bytes, offset 90 with length 20 is refused (20 > 10), while offset 100 with length 0
    // passes and copies nothing.
    if (offset < 0 || length < 0 || offset > m_bytes.size() || length > m_bytes.size() - offset)
        throwCutShort();
    std::copy_n(m_bytes.constData() + offset, length, out);
}

} // namespace Quindrel
