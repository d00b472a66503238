#pragma once

// What the suites share: save states in a temporary folder, made byte by byte.

#include "savestate/process.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace TestSupport {

inline constexpr qint64 SaveStateSize = 0x2797;

/// A fixture of tests/data.
inline QString testData(const QString &name)
{
    return QStringLiteral(QUINDREL_TEST_DATA "/") + name;
}

/// A copy of a fixture at path, writable by its owner; false when it cannot be made.
[[nodiscard]] inline bool copyFixture(const QString &fixture, const QString &path)
{
    return QFile::copy(testData(fixture), path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

/// A save state whose every byte differs from its neighbours, so that a stray write shows.
inline QByteArray patternedSaveState(qint64 size = SaveStateSize)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

inline QByteArray withBytes(QByteArray bytes, std::initializer_list<std::pair<qint64, quint8>> changes)
{
    for (const auto &[offset, value] : changes)
        bytes[offset] = static_cast<char>(value);
    return bytes;
}

inline quint8 byteAt(const QByteArray &bytes, qint64 offset)
{
    return static_cast<quint8>(bytes.at(static_cast<qsizetype>(offset)));
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Runs action under a file-size limit (ulimit -f) of bytes, set back afterwards; false when the
/// limit cannot be set.
[[nodiscard]] inline bool underFileSizeLimit(rlim_t bytes, const std::function<void()> &action)
{
    Quindrel::setUpProcess(); // the limit then fails a write, as in the program, instead of ending it
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    const rlimit low{bytes, old.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &low) != 0)
        return false;
    action();
    return ::setrlimit(RLIMIT_FSIZE, &old) == 0;
}

/// True when running as root, where permission bits stop no read or write.
inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

#define SKIP_AS_ROOT()                                                                                             \
    do {                                                                                                           \
        if (TestSupport::runningAsRoot())                                                                          \
            QSKIP("Root ignores permission bits: run this suite as an unprivileged user (scripts/test does).");     \
    } while (false)

} // namespace TestSupport
