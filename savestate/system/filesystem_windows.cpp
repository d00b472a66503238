// The file system through Win32 calls (Windows). Every path reaches Windows as UTF-16, absolute,
// with backslashes and the \\?\ prefix, so that no path is too long for it and no name is
// reinterpreted on the way.

#include "savestate/system/filesystem.h"

#include "savestate/system/process.h"
#include "savestate/game/saveerror.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace Quindrel::FileSystem {

namespace {

// The interface keeps a handle as a number, as a POSIX descriptor is one.
HANDLE handleOf(std::intptr_t handle)
{
    return std::bit_cast<HANDLE>(handle);
}

std::intptr_t valueOf(HANDLE handle)
{
    return std::bit_cast<std::intptr_t>(handle);
}

// C:\folder\name as \\?\C:\folder\name, \\server\share\name as \\?\UNC\server\share\name.
std::wstring native(const QString &path)
{
    QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (absolute.startsWith(QLatin1String(R"(\\?\)")))
        return absolute.toStdWString();
    if (absolute.startsWith(QLatin1String(R"(\\)")))
        absolute = QStringLiteral(R"(\\?\UNC\)") + absolute.mid(2);
    else
        absolute = QStringLiteral(R"(\\?\)") + absolute;
    return absolute.toStdWString();
}

// A path as Windows gives it back (\\?\C:\...), as Qt writes paths (C:/...).
QString fromNative(const std::wstring &path)
{
    QString text = QString::fromStdWString(path);
    if (text.startsWith(QLatin1String(R"(\\?\UNC\)")))
        text = QStringLiteral(R"(\\)") + text.mid(8);
    else if (text.startsWith(QLatin1String(R"(\\?\)")))
        text = text.mid(4);
    return QDir::fromNativeSeparators(text);
}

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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// What Windows's own text says, as one sentence.
QString systemText(DWORD error)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString sentence = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                              : QStringLiteral("Windows error %1").arg(error);
    LocalFree(text);
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

// What a Windows error means to a player, as a sentence; path, where known, tells which of two
// causes it was.
QString reason(DWORD error, const QString &path = {})
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("The file does not exist.");
    case ERROR_ACCESS_DENIED:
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
        return QStringLiteral("The network drive that holds it does not answer (%1)").arg(systemText(error).chopped(1))
               + QLatin1Char('.');
    case ERROR_NETWORK_ACCESS_DENIED:
        return QStringLiteral("The network drive that holds it lets Quindrel read, not write.");
    default:
        if (!path.isEmpty() && onNetworkDrive(path))
            return QStringLiteral("%1 (It lies on a network drive.)").arg(systemText(error));
        return systemText(error);
    }
}

[[noreturn]] void fail(DWORD error, const QString &path = {})
{
    throw SaveStateError(reason(error, path));
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices in every folder, whatever follows a dot.
void refuseDeviceNames(const QString &path)
{
    QString stem = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    stem = stem.toUpper();
    const bool numbered = stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
                          && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (numbered || devices.contains(stem))
        throw SaveStateError(QStringLiteral("Windows keeps the name %1 for a device, so no file can have it.").arg(stem));
}

FileTime timeOf(std::uint64_t ticks) // 100 ns since 1601
{
    constexpr std::int64_t perSecond = 10'000'000;
    constexpr std::int64_t from1601To1970 = 11'644'473'600;
    return {static_cast<std::int64_t>(ticks / perSecond) - from1601To1970,
            static_cast<std::int64_t>(ticks % perSecond) * 100};
}

FileTime timeOf(const FILETIME &time)
{
    return timeOf((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FileSnapshot snapshotFrom(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        fail(GetLastError());
    FILE_BASIC_INFO basic{};
    FileTime changed = timeOf(info.ftLastWriteTime);
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        changed = timeOf(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<qint64>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
            timeOf(info.ftLastWriteTime),
            changed,
            info.nNumberOfLinks};
}

// A handle to the file or folder at path that asks nothing of it but what it is.
class Inspection
{
public:
    explicit Inspection(const QString &path)
        : m_handle(CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr))
    {
        if (m_handle == INVALID_HANDLE_VALUE)
            fail(GetLastError(), path);
    }
    Inspection(const Inspection &) = delete;
    Inspection &operator=(const Inspection &) = delete;
    Inspection(Inspection &&) = delete;
    Inspection &operator=(Inspection &&) = delete;
    ~Inspection() { CloseHandle(m_handle); }
    [[nodiscard]] HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

OVERLAPPED at(qint64 offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

constexpr qint64 LargestTransfer = 1 << 30;

} // namespace

File::File(std::intptr_t handle, Kind kind)
    : m_handle(handle)
    , m_kind(kind)
{
}

File File::open(const QString &path, Access access)
{
    refuseDeviceNames(path);
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {-1, Kind::Folder};
    // Reading leaves every other program free; writing lets an emulator read the file (and rename
    // over it), but not write it or cut it short until Quindrel is done.
    const DWORD share = access == Access::Read ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                               : FILE_SHARE_READ | FILE_SHARE_DELETE;
    const HANDLE handle = CreateFileW(name.c_str(), access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                      share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail(GetLastError(), path);
    // A device (a serial port, the console) is no disk file.
    return {valueOf(handle), GetFileType(handle) == FILE_TYPE_DISK ? Kind::Ordinary : Kind::Other};
}

std::optional<File> File::createNew(const QString &path)
{
    refuseDeviceNames(path);
    // The user's own folders (the local application data) are his alone already by their ACL.
    const HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
        return std::nullopt;
    if (handle == INVALID_HANDLE_VALUE)
        fail(GetLastError(), path);
    return File(valueOf(handle), Kind::Ordinary);
}

File::File(File &&other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
    , m_kind(other.m_kind)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_handle != -1)
            CloseHandle(handleOf(m_handle));
        m_handle = std::exchange(other.m_handle, -1);
        m_kind = other.m_kind;
    }
    return *this;
}

File::~File()
{
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
}

FileSnapshot File::snapshot() const
{
    return snapshotFrom(handleOf(m_handle));
}

qint64 File::readAt(qint64 offset, char *out, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        const auto chunk = static_cast<DWORD>(std::min(length - done, LargestTransfer));
        if (!ReadFile(handleOf(m_handle), out + done, chunk, &got, &position)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            fail(error);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void File::writeAt(qint64 offset, const char *bytes, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED position = at(offset + done);
        DWORD put = 0;
        const auto chunk = static_cast<DWORD>(std::min(length - done, LargestTransfer));
        if (!WriteFile(handleOf(m_handle), bytes + done, chunk, &put, &position))
            fail(GetLastError());
        if (put == 0)
            fail(ERROR_WRITE_FAULT);
        done += put;
    }
}

// While Quindrel has the file open for writing, no other program may write it or cut it short
// (the share mode it was opened with): the end checked once holds for every piece.
void File::writeWithin(std::span<const Piece> pieces, qsizetype &written) const
{
    written = 0;
    qint64 last = 0;
    for (const Piece &piece : pieces)
        last = std::max(last, piece.offset + piece.length);
    if (snapshot().size < last)
        throw SaveStateError(QStringLiteral("Another program cut it short while Quindrel wrote it, and nothing of "
                                            "this save is in it. Save again once that program is done."));
    for (const Piece &piece : pieces) {
        writeAt(piece.offset, piece.bytes, piece.length);
        ++written;
    }
}

void File::truncate(qint64 length) const
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handleOf(m_handle), FileEndOfFileInfo, &end, sizeof end))
        fail(GetLastError());
}

void File::sync() const
{
    if (!FlushFileBuffers(handleOf(m_handle)))
        fail(GetLastError());
}

void File::close()
{
    if (!CloseHandle(handleOf(std::exchange(m_handle, -1))))
        fail(GetLastError());
}

Temporary::Temporary(const QString &target)
    : m_file(-1, File::Kind::Ordinary)
{
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".quindrel-");
    constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        QString path = stem;
        for (int i = 0; i < 6; ++i)
            path += QLatin1Char(Letters[QRandomGenerator::global()->bounded(static_cast<quint32>(Letters.size()))]);
        std::optional<File> file = File::createNew(path);
        if (file) {
            m_file = std::move(*file);
            m_path = path;
            return;
        }
    }
    fail(ERROR_FILE_EXISTS);
}

Temporary::~Temporary()
{
    if (m_replaced)
        return;
    {
        const File closed = std::move(m_file);
    }
    remove(m_path);
}

// The old file's attributes (hidden, archive...) for the new one; ReplaceFileW also keeps its
// ACL as it puts the new file in its place.
bool Temporary::takeOver(const QString &target) const
{
    const DWORD attributes = GetFileAttributesW(native(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    FILE_BASIC_INFO basic{}; // times of 0 stay as they are
    basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                         | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handleOf(m_file.m_handle), FileBasicInfo, &basic, sizeof basic);
}

bool Temporary::moveTo(const QString &path)
{
    // Without MOVEFILE_REPLACE_EXISTING: a file already there is never replaced.
    if (!MoveFileExW(native(m_path).c_str(), native(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return false;
        fail(error, path);
    }
    m_replaced = true;
    return true;
}

void Temporary::replace(const QString &target)
{
    const std::wstring to = native(target);
    const std::wstring from = native(m_path);
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                     nullptr, nullptr)) {
        m_replaced = true;
        return;
    }
    // Where the old file is in use or refused, a move would be refused too. Elsewhere (file
    // systems and network drives that cannot replace), a move over it.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED)
        fail(error, target);
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(GetLastError(), target);
    m_replaced = true;
}

QString resolved(const QString &path)
{
    // Only a link in the last place matters: the file that replaces it must take the place of
    // the file it names. Folders on the way, links or not, lead there either way.
    const Inspection file(path);
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Room for the longest path Windows has (32767 characters), so that one call gives it whole.
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file.handle(), name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= name.size())
        fail(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE, path);
    name.resize(length);
    return fromNative(name);
}

std::vector<FolderEntry> entriesOf(const QString &path)
{
    std::vector<FolderEntry> entries;
    for (QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.push_back({info.fileName(),
                           info.isDir()    ? File::Kind::Folder
                           : info.isFile() ? File::Kind::Ordinary
                                           : File::Kind::Other,
                           info.isHidden()});
    }
    return entries;
}

FileSnapshot snapshotOf(const QString &path)
{
    const Inspection file(path);
    return snapshotFrom(file.handle());
}

// The user's local application data folder (C:\Users\NAME\AppData\Local), which Qt asks
// Windows for; not the roaming one, which may follow the user to other machines.
QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void remove(const QString &path) noexcept
{
    DeleteFileW(native(path).c_str());
}

} // namespace Quindrel::FileSystem

namespace Quindrel {

// Windows sends no file-size signal, and a program ended from outside is not told: a save's
// temporary file then stays beside the save state, named after it.
void setUpProcess()
{
}

} // namespace Quindrel
