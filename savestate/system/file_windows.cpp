// An open file through Win32 calls: opening, reading and writing at offsets, syncing. Every path
// reaches Windows as UTF-16, absolute, with backslashes and the \\?\ prefix (native()), so that
// no path is too long for it and no name is reinterpreted on the way.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_windows.h"
#include "savestate/game/saveerror.h"

#include <algorithm>
#include <utility>

#include <windows.h>

namespace Quindrel::FileSystem {

using namespace Windows;

namespace {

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
    File file(valueOf(handle), GetFileType(handle) == FILE_TYPE_DISK ? Kind::Ordinary : Kind::Other);
    if (file.m_kind == Kind::Ordinary)
        file.m_openedAs = snapshotFrom(handle);
    return file;
}

// The sharing mode serves as the lock: opened for writing, the file lets no other program write it
// or cut it short until it is closed, and a program that has it open so keeps Quindrel out.
File File::openForSave(const QString &path)
{
    return open(path, Access::ReadWrite);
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
    , m_openedAs(other.m_openedAs)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        if (m_handle != -1)
            CloseHandle(handleOf(m_handle));
        m_handle = std::exchange(other.m_handle, -1);
        m_kind = other.m_kind;
        m_openedAs = other.m_openedAs;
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
FileSnapshot File::writeWithin(std::span<const Piece> pieces, qsizetype &written) const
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
    return snapshot();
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

} // namespace Quindrel::FileSystem
