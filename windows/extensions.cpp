// Prints the file-name extension of every kind of file that Quindrel reads, one a line (".fc0"),
// from the format table: the installer's "Open with Quindrel" is made from it, so that the two
// never differ.

#include "savestate/formats/formats.h"

#include <cstdio>

int main()
{
    QStringList printed;
    for (const QString &pattern : Quindrel::saveFileNamePatterns()) {
        // "*.fc0" is the extension .fc0. "*.state.auto" is a name's ending, whose extension .auto
        // is no save state's own: Windows offers Open With by extension alone.
        const QString extension = pattern.mid(1);
        if (!pattern.startsWith(QLatin1String("*.")) || extension.count(QLatin1Char('.')) != 1
            || printed.contains(extension, Qt::CaseInsensitive))
            continue;
        printed << extension;
        std::printf("%s\n", qPrintable(extension));
    }
    return printed.isEmpty() ? 1 : 0;
}
