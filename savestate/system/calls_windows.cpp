// The helpers that the Windows files of the file system share (calls_windows.h).

#include "savestate/system/calls_windows.h"

#include "savestate/game/saveerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Quindrel::FileSystem::Windows {

namespace {

// A path that starts with two backslashes counts as a network path without asking Windows;
// otherwise the type of the drive at the path's root decides.
bool onNetworkDrive(const QString &path)
{
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (absolute.startsWith(QLatin1String("\\\\")))
        return true;
    const std::wstring root = absolute.left(3).toStdWString(); // "C:\"
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

bool markedReadOnly(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a file that can't be
    // queried would look read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// What Windows's own text says, as one sentence.
QString systemText(DWORD error)
{
    wchar_t *text = nullptr;
    // Windows allocates the buffer and stores its address in text, hence the cast; LocalFree()
    // below gives it back. No arguments are passed for placeholders in the message, so they must
    // be ignored.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // The system's text ends in a line break, which trimmed() takes off. On failure length is 0
    // and text is still null, which LocalFree() accepts.
    QString sentence = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                              : QStringLiteral("Windows error %1").arg(error);
    LocalFree(text);
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

FileTime timeOf(std::uint64_t ticks) // 100 ns since 1601
{
    constexpr std::int64_t perSecond = 10'000'000;
    constexpr std::int64_t from1601To1970 = 11'644'473'600;
    // Whole seconds are moved to the 1970 epoch and the rest becomes nanoseconds:
    // 116'444'736'015'000'000 ticks are 11'644'473'601 seconds and 5'000'000 ticks over, which
    // gives 1 second and 500'000'000 ns.
    return {static_cast<std::int64_t>(ticks / perSecond) - from1601To1970,
            static_cast<std::int64_t>(ticks % perSecond) * 100};
}

FileTime timeOf(const FILETIME &time)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return timeOf((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

} // namespace

std::wstring native(const QString &path)
{
    QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (absolute.startsWith(QLatin1String(R"(\\?\)")))
        return absolute.toStdWString();
    // The two leading backslashes give way to the UNC prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (absolute.startsWith(QLatin1String(R"(\\)")))
        absolute = QStringLiteral(R"(\\?\UNC\)") + absolute.mid(2);
    else
        absolute = QStringLiteral(R"(\\?\)") + absolute;
    return absolute.toStdWString();
}

QString fromNative(const std::wstring &path)
{
    QString text = QString::fromStdWString(path);
    if (text.startsWith(QLatin1String(R"(\\?\UNC\)")))
        text = QStringLiteral(R"(\\)") + text.mid(8);
    else if (text.startsWith(QLatin1String(R"(\\?\)")))
        text = text.mid(4);
    return QDir::fromNativeSeparators(text);
}

QString reason(DWORD error, const QString &path)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("The file does not exist.");
    case ERROR_ACCESS_DENIED:
        // Windows reports the same error for a read-only file as for missing rights, so the
        // attribute is looked up. Without a path the general sentence is used.
        if (!path.isEmpty() && markedReadOnly(path))
            return QStringLiteral("It is marked read-only: clear Read-only in its Properties to change it.");
        return QStringLiteral("Permission denied.");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("Another program has it open and lets no other program change it (an emulator "
                              "running the game?). Close it there, then try again.");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("The disk that holds it is write-protected.");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("The disk is full.");
    case ERROR_INVALID_NAME:
        return QStringLiteral("Its name holds a character that Windows allows in no file name (\\ / : * ? \" < > |).");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("Its path is longer than Windows allows.");
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_SEM_TIMEOUT:
        // systemText() always ends in a full stop; it is cut off here so that the stop comes after
        // the bracket.
        return QStringLiteral("The network drive that holds it does not answer (%1)").arg(systemText(error).chopped(1))
               + QLatin1Char('.');
    case ERROR_NETWORK_ACCESS_DENIED:
        return QStringLiteral("The network drive that holds it lets Quindrel read, not write.");
    default:
        // An error not listed above may still come from the network, so the player is told where
        // the file lies.
        if (!path.isEmpty() && onNetworkDrive(path))
            return QStringLiteral("%1 (It lies on a network drive.)").arg(systemText(error));
        return systemText(error);
    }
}

// The error comes in as a value because reason() may make further Windows calls, which can
// overwrite what GetLastError() returns.
void fail(DWORD error, const QString &path)
{
    throw SaveStateError(reason(error, path));
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, whatever follows a dot.
void refuseDeviceNames(const QString &path)
{
    // Only the part before the first dot counts, and spaces at its end do not: "nul .tar.gz" gives
    // "nul ", then "nul", then NUL, and is refused.
    QString stem = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    // The length test keeps longer names usable: COM1 is refused, while COM10 and COMET pass.
    const bool numbered = stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
                          && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (numbered || devices.contains(stem))
        throw SaveStateError(QStringLiteral("Windows keeps the name %1 for a device, so no file can have it.").arg(stem));
}

FileSnapshot snapshotFrom(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        fail(GetLastError());
    FILE_BASIC_INFO basic{};
    // The last write time stands in where the file system can't give a change time, so the
    // snapshot then tells versions apart by write time, size and identity alone.
    FileTime changed = timeOf(info.ftLastWriteTime);
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        changed = timeOf(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
    // The volume's serial number and the file index together are the file's identity, by which
    // Backups finds the version it copied; the index and the size each arrive as two 32-bit
    // halves.
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<qint64>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
            timeOf(info.ftLastWriteTime),
            changed,
            info.nNumberOfLinks};
}

// Asking for attributes alone and sharing everything lets this open a file that another program is
// using, without blocking that program. FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be
// opened too. Links are followed, so the handle is to what a link names.
Inspection::Inspection(const QString &path)
    : m_handle(CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr))
{
    // Throwing from the constructor means the destructor does not run, so CloseHandle() never gets
    // an invalid handle and every finished Inspection holds an open one.
    if (m_handle == INVALID_HANDLE_VALUE)
        fail(GetLastError(), path);
}

} // namespace Quindrel::FileSystem::Windows
