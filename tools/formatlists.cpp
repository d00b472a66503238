// Fills a template with the lists of the table of formats, so that the desktop's files and the
// package's description name exactly the formats that Quindrel reads. The build runs it:
//   formatlists [--wrap COLUMNS] TEMPLATE OUTPUT
// and it replaces in TEMPLATE (with --wrap, breaking the lines it fills in between words, to
// COLUMNS at most)
//   @EMULATORS@    the emulators, as the Help box names them
//   @MIME_TYPES@   each format's MIME type and a ';' (a desktop entry's MimeType)
//   @KEYWORDS@     each emulator's name and each program that runs one, and a ';'
//   @MEDIA_TYPES@  a <mediatype> line for each MIME type (a software centre's <provides>)
//   @MIME_INFO@    a <mime-type> element for each, its globs and magics (shared-mime-info)

#include "savestate/formats/formats.h"

#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cstdio>
#include <utility>

namespace {

using Quindrel::FormatDescription;

// The formats with a MIME type, as the texts order them.
QList<const FormatDescription *> typedFormats()
{
    QList<const FormatDescription *> typed;
    for (const Quindrel::SaveFormat *format : Quindrel::namedFormats()) {
        if (!format->description().mimeType.isEmpty())
            typed << &format->description();
    }
    return typed;
}

QString keywords()
{
    QStringList words;
    for (const Quindrel::SaveFormat *format : Quindrel::namedFormats())
        words << format->name();
    for (const Quindrel::SaveFormat *format : Quindrel::namedFormats())
        words << format->description().alsoIn;
    return words.join(QLatin1Char(';')) + QLatin1Char(';');
}

QString mimeTypes()
{
    QString types;
    for (const FormatDescription *format : typedFormats())
        types += format->mimeType + QLatin1Char(';');
    return types;
}

QString mediaTypes()
{
    QStringList lines;
    for (const FormatDescription *format : typedFormats())
        lines << QStringLiteral("    <mediatype>%1</mediatype>").arg(format->mimeType);
    return lines.join(QLatin1Char('\n'));
}

// A magic as shared-mime-info's string match reads it: other than printable ASCII as \xNN.
QString magicValue(const QByteArray &magic)
{
    QString value;
    for (const char byte : magic) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code >= 0x7F || byte == '\\')
            value += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            value += QLatin1Char(byte);
    }
    return value.toHtmlEscaped();
}

QString mimeInfo()
{
    QStringList lines;
    for (const FormatDescription *format : typedFormats()) {
        lines << QStringLiteral("  <mime-type type=\"%1\">").arg(format->mimeType)
              << QStringLiteral("    <comment>%1 save state</comment>").arg(format->name.toHtmlEscaped());
        if (!format->magics.isEmpty()) {
            lines << QStringLiteral("    <magic priority=\"60\">");
            for (const QByteArray &magic : format->magics)
                lines << QStringLiteral("      <match type=\"string\" offset=\"0\" value=\"%1\"/>").arg(magicValue(magic));
            lines << QStringLiteral("    </magic>");
        }
        for (const QString &pattern : format->patterns)
            lines << QStringLiteral("    <glob pattern=\"%1\"/>").arg(pattern.toHtmlEscaped());
        lines << QStringLiteral("  </mime-type>");
    }
    return lines.join(QLatin1Char('\n'));
}

// Lines at most columns long, broken between words.
QString wrapped(const QString &text, qsizetype columns)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString rest = line;
        while (rest.size() > columns) {
            const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), columns);
            if (space <= 0)
                break; // a word longer than the line stays whole
            lines << rest.left(space);
            rest = rest.mid(space + 1);
        }
        lines << rest;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char *argv[])
{
    qsizetype columns = 0;
    if (argc == 5 && qstrcmp(argv[1], "--wrap") == 0) {
        columns = QByteArray(argv[2]).toLongLong();
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: formatlists [--wrap COLUMNS] TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "formatlists: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 2;
    }
    const std::array<std::pair<QLatin1String, QString>, 5> lists{{
        {QLatin1String("@EMULATORS@"), Quindrel::emulatorNames()},
        {QLatin1String("@MIME_TYPES@"), mimeTypes()},
        {QLatin1String("@KEYWORDS@"), keywords()},
        {QLatin1String("@MEDIA_TYPES@"), mediaTypes()},
        {QLatin1String("@MIME_INFO@"), mimeInfo()},
    }};
    QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QString before = line;
        for (const auto &[name, list] : lists)
            line.replace(name, list);
        const QRegularExpressionMatch unknown = QRegularExpression(QStringLiteral("@[A-Z_]+@")).match(line);
        if (unknown.hasMatch()) {
            std::fprintf(stderr, "formatlists: %s: no list is named %s\n", argv[1], qPrintable(unknown.captured()));
            return 2;
        }
        if (columns > 0 && line != before)
            line = wrapped(line, columns);
    }
    const QString text = lines.join(QLatin1Char('\n'));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "formatlists: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 2;
    }
    return 0;
}
