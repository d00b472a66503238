#pragma once

// What the suites share: save states in a temporary folder, made byte by byte; a folder of
// each test function's own; environment variables set for a while; and a home of the test
// program's own, so that nothing a test does reaches the real home.

#include "savestate/system/process.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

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
#ifndef _WIN32 // Windows has no file-size limit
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
#endif

/// Sets environment variables (unsets those given no value) and puts each back as it was, set or
/// unset, when it goes.
class ScopedEnvironment final
{
public:
    using Setting = std::pair<const char *, std::optional<QString>>;

    explicit ScopedEnvironment(std::initializer_list<Setting> settings)
    {
        for (const auto &[name, value] : settings) {
            m_old.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value)
                qputenv(name, QFile::encodeName(*value));
            else
                qunsetenv(name);
        }
    }

    ~ScopedEnvironment()
    {
        std::for_each(m_old.crbegin(), m_old.crend(), [](const auto &old) {
            if (old.second)
                qputenv(old.first, *old.second);
            else
                qunsetenv(old.first);
        });
    }

    Q_DISABLE_COPY_MOVE(ScopedEnvironment)

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_old;
};

/// A temporary folder with QTemporaryDir's calls, emptied by renew() in each test function's
/// init(), so that no test sees what another left; its path stays, for the rows of _data()
/// functions that name files in it. What a test made read-only goes too.
class FreshFolder final
{
public:
    FreshFolder() = default;
    ~FreshFolder() { makeRemovable(); }
    Q_DISABLE_COPY_MOVE(FreshFolder)

    [[nodiscard]] bool renew()
    {
        if (!m_dir.isValid())
            return false;
        makeRemovable();
        QDir folder(m_dir.path());
        if (!QFileInfo(m_dir.path()).isDir()) // a test put a file in its place
            QFile::remove(m_dir.path());
        if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
            return false;
        const QFileInfoList entries =
            folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        return std::ranges::all_of(entries, [](const QFileInfo &entry) {
            const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                      : QFile::remove(entry.filePath());
            if (!removed)
                qWarning("cannot remove %s", qPrintable(entry.filePath()));
            return removed;
        });
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    // Writable throughout, and no longer the working folder (which Windows does not remove): that
    // is again the one the program started in.
    void makeRemovable() const
    {
        const QString folder = QFileInfo(m_dir.path()).canonicalFilePath();
        const QString current = QDir::current().canonicalPath();
        if (!folder.isEmpty() && (current == folder || current.startsWith(folder + QLatin1Char('/'))))
            QDir::setCurrent(m_startedIn);
        const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QFile::setPermissions(m_dir.path(), writable);
        QDirIterator folders(m_dir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        while (folders.hasNext())
            QFile::setPermissions(folders.next(), writable);
    }

    QTemporaryDir m_dir;
    QString m_startedIn = QDir::currentPath();
};

/// HOME and the XDG folders point into a folder of the test program's own while it runs: the
/// backup copies of the saves, Qt's and fontconfig's files land there, never in the real home.
/// The folder goes, and the variables are put back, when the program ends. It also keeps the
/// environment as it was set up, for takeEnvironmentChanges().
class PrivateHome final
{
public:
    PrivateHome()
        : m_home(QDir::tempPath() + QStringLiteral("/quindrel-home-XXXXXX"))
        , m_environment{{"HOME", m_home.path()},
                        {"XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config"))},
                        {"XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share"))},
                        {"XDG_STATE_HOME", m_home.filePath(QStringLiteral(".local/state"))},
                        {"XDG_CACHE_HOME", m_home.filePath(QStringLiteral(".cache"))},
                        {"XDG_RUNTIME_DIR", m_home.filePath(QStringLiteral("runtime"))}}
        , m_expected(QProcessEnvironment::systemEnvironment())
    {
        // Qt takes a runtime folder only when it is its user's alone.
        QDir(m_home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A variable that a test changed and did not put back fails the program, even where no
    // cleanup() asked.
    ~PrivateHome()
    {
        const QStringList changes = takeEnvironmentChanges();
        if (!changes.isEmpty()) {
            std::fprintf(stderr, "FAIL: the environment was left changed: %s\n", qPrintable(changes.join(", ")));
            std::_Exit(1);
        }
    }

    Q_DISABLE_COPY_MOVE(PrivateHome)

    QString path() const { return m_home.path(); }

    /// The variables that differ from the environment as the program set it up (or as the last
    /// call found it), as "NAME=value" or "NAME unset": empty once every test put back what it set.
    QStringList takeEnvironmentChanges()
    {
        const QProcessEnvironment now = QProcessEnvironment::systemEnvironment();
        QStringList names = now.keys() + m_expected.keys();
        names.sort();
        names.removeDuplicates();
        QStringList changes;
        names.removeAll(QStringLiteral("QT_QTESTLIB_RUNNING")); // Qt Test's own, set in its main()
        for (const QString &name : std::as_const(names)) {
            if (!now.contains(name))
                changes << name + QStringLiteral(" unset");
            else if (!m_expected.contains(name) || m_expected.value(name) != now.value(name))
                changes << name + QLatin1Char('=') + now.value(name);
        }
        m_expected = now;
        return changes;
    }

private:
    QTemporaryDir m_home;
    ScopedEnvironment m_environment;
    QProcessEnvironment m_expected;
};

/// The one home of the test program, in place before the program's main() runs.
inline PrivateHome privateHome;

/// What takeEnvironmentChanges() of the test program's home says: empty in a passing test.
inline QStringList takeEnvironmentChanges()
{
    return privateHome.takeEnvironmentChanges();
}

/// True when running as root, where permission bits stop no read or write.
inline bool runningAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

#define SKIP_AS_ROOT()                                                                                             \
    do {                                                                                                           \
        if (TestSupport::runningAsRoot())                                                                          \
            QSKIP("Root ignores permission bits: run this suite as an unprivileged user (scripts/test does).");     \
    } while (false)

} // namespace TestSupport
