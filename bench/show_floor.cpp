// The floor for quindrel --show: the least Qt program that reads a whole file and prints
// something of it, on a QCoreApplication as the verbs run.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    QFile file(QCoreApplication::arguments().value(1));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    std::printf("{\"size\": %lld}\n", static_cast<long long>(bytes.size()));
    return 0;
}
