/*
 * Runs the program's windowless verbs from a terminal and turns their outcome into an exit status.
 * A caller first asks wanted() whether the raw arguments name a verb, help or version; run() then
 * builds the Qt application, parses the arguments, settles on one verb and hands the file
 * arguments to that verb's function. Those functions pass the work to Commands, Backups or
 * SaveStateDocument, print results to stdout and send each failure through refuse(), which writes
 * to stderr and yields the failing status. The Verbs table drives recognition, option parsing,
 * usage messages and the help text alike.
 */
#include "cli/commandline.h"

#include "cli/console.h"
#include "savestate/commands/commands.h"
#include "savestate/document/savestatedocument.h"
#include "savestate/formats/formats.h"
#include "savestate/game/fieldtable.h"
#include "savestate/system/backups.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace Quindrel::CommandLine {

namespace {

// These values are the process exit codes that the help text promises to scripts, so the numbers
// must not change. The enum is unscoped so that the verb functions can return it as an int.
enum Status { Done = 0, Found = 1, Refused = 2 };

struct Verb
{
    // Without the leading dashes: wanted() strips them from the argument before comparing, and
    // QCommandLineOption expects the bare name.
    const char *name;
    const char *usage; // after "quindrel --name"
    const char *does;
    // When false, run() refuses --slot outright instead of ignoring it.
    bool takesSlot;
};

// run() relies on this table twice: its verbOptions vector has the same indexes, and its dispatch
// compares these names as text. The dispatch treats whatever is left at its end as restore, so a
// new entry here also needs its own branch before that last line.
constexpr std::array Verbs{
    Verb{"show", "[--slot N] FILE", "prints every value of FILE as one JSON object", true},
    Verb{"set", "[--slot N] FILE KEY=VALUE...", "writes those values into FILE in one Save", true},
    Verb{"check", "[--slot N] FILE...", "prints one line for each finding in each FILE", true},
    Verb{"backups", "FILE", "lists the copies of FILE: time (UTC), size and path, newest first", false},
    Verb{"restore", "FILE COPY", "puts that copy of FILE back in its place", false},
};

// Unlike the verb names these include their dashes, because wanted() compares them with the whole
// argument. They have to match the help and version options that run() registers.
constexpr std::array<std::string_view, 6> OtherOptions{"--help", "-h", "-?", "--help-all", "--version", "-v"};

void print(FILE *to, const QString &text)
{
    // The output is UTF-8 whatever the locale. Flushing after each call keeps the order when
    // stdout and stderr go to the same place, as when check() mixes findings with refusals.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fflush(to);
}

// A refusal on one line, in the windows' words.
int refuse(const QString &message)
{
    // Window messages may span several lines; "Cannot open:\nfile" comes out as "Cannot open:
    // file", so each refusal stays one line for a script to read.
    QString line = message;
    line.replace(QStringLiteral(":\n"), QStringLiteral(": "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    print(stderr, QStringLiteral("quindrel: ") + line + QLatin1Char('\n'));
    return Refused;
}

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QString helpText()
{
    QString help = QStringLiteral("Usage: quindrel [options] [file]\n"
                                  "Edits Zelda 2's saves: the save states of %1, and the game's battery save.\n\n")
                       .arg(Quindrel::emulatorNames());
    help += QStringLiteral(
        "Arguments:\n"
        "  file  A save state or battery save to open. Without a verb the windows open, on file if one is given.\n\n"
        "Verbs, which open no window:\n");
    for (const Verb &verb : Verbs)
        help += QStringLiteral("  quindrel --%1 %2\n      %3\n").arg(QLatin1String(verb.name), QLatin1String(verb.usage),
                                                                  QLatin1String(verb.does));
    help += QStringLiteral("  quindrel --help      this text\n  quindrel --version   the version\n\n"
                           "--slot N chooses slot 1, 2 or 3 of a battery save, as the slot window does.\n\n"
                           "Keys (--show prints them in this order; --set takes decimal numbers of the field, "
                           "true/false/1/0 for flags, a name of up to 8 letters):\n");
    // A negative width pads on the right: a key of 6 letters gets 12 spaces to fill 18 columns,
    // and a longer one is printed whole.
    for (const EditableValue &value : EditableValues)
        help += QStringLiteral("  %1 %2\n").arg(text(value.key), -18).arg(text(value.caption));
    help += QStringLiteral("\nRules of --check:\n");
    for (const CheckRule &rule : checkRules())
        help += QStringLiteral("  %1 %2\n").arg(text(rule.name), -20).arg(text(rule.summary));
    help += QStringLiteral("\nFormats:\n");
    for (const SaveFormat *format : formats())
        help += QStringLiteral("  %1 %2\n").arg(format->name(), -24).arg(format->fileNamePatterns().join(u' '));
    help += QStringLiteral("\nExit status: 0 done (for --check: nothing found), 1 --check found something, 2 refused "
                           "or failed; the reason goes to the error output.\n");
    return help;
}

// The slot of --slot: 0 without one, nothing for a value that names no slot.
std::optional<int> slotOf(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    if (!parser.isSet(option))
        return 0;
    bool number = false;
    const int slot = parser.value(option).toInt(&number);
    // An explicit --slot 0 has to be refused here, since 0 is what the verbs receive when no slot
    // was given. Text such as "2x" fails the conversion and is refused too.
    if (!number || slot < 1 || slot > 3)
        return std::nullopt;
    return slot;
}

int show(const QString &file, int slot)
{
    const Commands::ShowResult result = Commands::showJson(file, slot);
    if (!result.done())
        return refuse(result.error);
    print(stdout, result.json);
    return Done;
}

// Expects the file first and at least one pair after it, which run() has checked.
int set(const QStringList &arguments, int slot)
{
    QList<QPair<QString, QString>> keyValues;
    for (const QString &argument : arguments.mid(1)) {
        // Splits at the first equals sign, so "a=b=c" gives key "a" and value "b=c". No sign (-1)
        // and an empty key (0) are both refused, while an empty value is passed on.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return refuse(QStringLiteral("\"%1\" is no KEY=VALUE; nothing was written.").arg(argument));
        keyValues.append({argument.left(equals), argument.mid(equals + 1)});
    }
    // Called only once every argument has been split, so a malformed last pair leaves the file
    // untouched.
    const Commands::Outcome outcome = Commands::set(arguments.constFirst(), slot, keyValues);
    return outcome.done() ? Done : refuse(outcome.error);
}

// A refused file does not stop the ones after it. The status keeps the gravest outcome: findings
// in one file and a refusal in another give 2 in either order, because Found replaces only Done.
int check(const QStringList &files, int slot)
{
    int status = Done;
    for (const QString &file : files) {
        const Commands::CheckResult result = Commands::check(file, slot);
        if (!result.done()) {
            (void)refuse(result.error);
            status = Refused;
            continue;
        }
        const QString where = slot == 0 ? QDir::toNativeSeparators(file)
                                        : QStringLiteral("%1 (slot %2)").arg(QDir::toNativeSeparators(file)).arg(slot);
        for (const Finding &finding : result.findings)
            print(stdout, QStringLiteral("%1: %2: %3\n").arg(where, finding.rule, finding.message));
        if (!result.findings.isEmpty() && status == Done)
            status = Found;
    }
    return status;
}

// A file without copies prints nothing and still counts as done. The fields are separated by tabs,
// so paths with spaces can be split off.
int listBackups(const QString &file)
{
    QString lines;
    for (const Backups::Copy &copy : Backups::copiesOf(QFileInfo(file).absoluteFilePath()))
        lines += QStringLiteral("%1\t%2\t%3\n")
                     .arg(copy.time.toUTC().toString(Qt::ISODate))
                     .arg(copy.size)
                     .arg(QDir::toNativeSeparators(copy.path));
    print(stdout, lines);
    return Done;
}

int restore(const QString &file, const QString &copyPath)
{
    // Both sides are made absolute before the comparison, so a copy named relative to the current
    // folder still matches its listed path. The comparison is by text, and symbolic links are not
    // resolved.
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString copy = QFileInfo(copyPath).absoluteFilePath();
    bool listed = false;
    for (const Backups::Copy &known : Backups::copiesOf(path))
        listed = listed || QFileInfo(known.path).absoluteFilePath() == copy;
    if (!listed)
        return refuse(QStringLiteral("%1 is not one of the copies of %2 (quindrel --backups lists them); nothing was "
                                     "put back.")
                          .arg(QDir::toNativeSeparators(copyPath), QDir::toNativeSeparators(file)));
    // Opening the document and restoring are both covered, so a SaveStateError from either becomes
    // a refusal.
    try {
        SaveStateDocument document(path, 0);
        document.restore(copy);
    } catch (const SaveStateError &error) {
        return refuse(error.message());
    }
    return Done;
}

} // namespace

// Works on the raw arguments, before any Qt application exists. An option outside the two tables,
// such as --slot alone, does not count.
bool wanted(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows "--" is a file name, even one spelled like a verb: "quindrel -- --show"
        // gives false.
        if (argument == "--")
            return false;
        for (const Verb &verb : Verbs) {
            // The prefix test must come first, as substr(2) throws on an argument shorter than two
            // characters.
            if (argument.starts_with("--") && argument.substr(2) == verb.name)
                return true;
        }
        for (const std::string_view option : OtherOptions) {
            if (argument == option)
                return true;
        }
    }
    return false;
}

int run(int argc, char **argv, const char *version)
{
    useStartingConsole();
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quindrel"));
    QCoreApplication::setApplicationVersion(QLatin1String(version));

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?"),
                                   QStringLiteral("help-all")},
                                  QString());
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption slotOption(QStringLiteral("slot"), QString(), QStringLiteral("N"));
    parser.addOption(help);
    parser.addOption(versionOption);
    parser.addOption(slotOption);
    std::vector<QCommandLineOption> verbOptions;
    for (const Verb &verb : Verbs) {
        verbOptions.emplace_back(QLatin1String(verb.name), QString());
        parser.addOption(verbOptions.back());
    }
    // parse() only records what it found and neither prints nor exits, unlike process(), so
    // errors, help and version keep this program's own wording and exit codes. It needs the
    // application object created above for arguments().
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser.errorText());
    // Help and version are answered before the verbs are examined, so "--help --show" prints the
    // help even with no file given.
    if (parser.isSet(help)) {
        print(stdout, helpText());
        return Done;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, QStringLiteral("Quindrel %1\n").arg(QLatin1String(version)));
        return Done;
    }

    const Verb *chosen = nullptr;
    for (std::size_t i = 0; i < Verbs.size(); ++i) {
        if (!parser.isSet(verbOptions[i]))
            continue;
        if (chosen)
            return refuse(QStringLiteral("--%1 and --%2 cannot go together: give one verb.")
                              .arg(QLatin1String(chosen->name), QLatin1String(Verbs[i].name)));
        chosen = &Verbs[i];
    }
    if (!chosen)
        return refuse(QStringLiteral("give a verb: --show, --set, --check, --backups or --restore."));
    // A string_view makes the comparisons below compare characters; with the plain pointer, ==
    // would compare addresses.
    const std::string_view name = chosen->name;
    const QString usage = QStringLiteral("usage: quindrel --%1 %2").arg(QLatin1String(chosen->name),
                                                                         QLatin1String(chosen->usage));
    // Tested before the slot's value, so "--backups --slot 9" is told that the verb takes no slot,
    // not that 9 is out of range.
    if (parser.isSet(slotOption) && !chosen->takesSlot)
        return refuse(QStringLiteral("--%1 takes no slot; %2").arg(QLatin1String(chosen->name), usage));
    const std::optional<int> slot = slotOf(parser, slotOption);
    if (!slot)
        return refuse(QStringLiteral("--slot takes 1, 2 or 3, the slots of a battery save."));

    // Options and their values are already taken out: "--set --slot 2 a.sav k=1" leaves "a.sav"
    // and "k=1".
    const QStringList arguments = parser.positionalArguments();
    const bool one = arguments.size() == 1;
    if (name == "show")
        return one ? show(arguments.constFirst(), *slot) : refuse(usage);
    if (name == "set")
        return arguments.size() >= 2 ? set(arguments, *slot) : refuse(usage);
    if (name == "check")
        return !arguments.isEmpty() ? check(arguments, *slot) : refuse(usage);
    if (name == "backups")
        return one ? listBackups(arguments.constFirst()) : refuse(usage);
    return arguments.size() == 2 ? restore(arguments.at(0), arguments.at(1)) : refuse(usage);
}

} // namespace Quindrel::CommandLine
