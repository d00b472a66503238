// Runs a Windows program with its output on a pipe, as QProcess or a console's redirection
// gives it, and prints what it wrote. A program of the windows subsystem started from a console
// has no output of its own, so that the installer's check runs "quindrel.exe --version"
// through this.
//   stdoutof PROGRAM [ARGUMENTS...]   exits with the program's exit code

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: stdoutof PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(arguments.takeFirst(), arguments);
    if (!program.waitForFinished(30000)) {
        std::fprintf(stderr, "stdoutof: %s\n", qPrintable(program.errorString()));
        return 3;
    }
    const QByteArray out = program.readAllStandardOutput();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return program.exitCode();
}
