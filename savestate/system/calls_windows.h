#pragma once

// What the Windows implementation of the file system shares between its files: paths as Windows
// takes them, a Windows error as the player's sentence, a file's snapshot from its handle.
// Internal to the system room.

#include "savestate/system/filesystem.h"

#include <QString>

#include <bit>
#include <string>

#include <windows.h>

namespace Quindrel::FileSystem::Windows {

// The interface keeps a handle as a number, as a POSIX descriptor is one.
[[nodiscard]] inline HANDLE handleOf(std::intptr_t handle)
{
    return std::bit_cast<HANDLE>(handle);
}

[[nodiscard]] inline std::intptr_t valueOf(HANDLE handle)
{
    return std::bit_cast<std::intptr_t>(handle);
}

/// C:\folder\name as \\?\C:\folder\name, \\server\share\name as \\?\UNC\server\share\name.
[[nodiscard]] std::wstring native(const QString &path);
/// A path as Windows gives it back (\\?\C:\...), as Qt writes paths (C:/...).
[[nodiscard]] QString fromNative(const std::wstring &path);
/// What a Windows error means to a player, as a sentence; path, where known, tells which of two
/// causes it was.
[[nodiscard]] QString reason(DWORD error, const QString &path = {});
/// Throws SaveStateError with reason(error, path).
[[noreturn]] void fail(DWORD error, const QString &path = {});
/// Refuses the names that Windows keeps for devices (CON, NUL, COM1...), in every folder.
void refuseDeviceNames(const QString &path);
[[nodiscard]] FileSnapshot snapshotFrom(HANDLE handle);

/// A handle to the file or folder at path that asks nothing of it but what it is.
class Inspection
{
public:
    explicit Inspection(const QString &path);
    Inspection(const Inspection &) = delete;
    Inspection &operator=(const Inspection &) = delete;
    Inspection(Inspection &&) = delete;
    Inspection &operator=(Inspection &&) = delete;
    ~Inspection() { CloseHandle(m_handle); }
    [[nodiscard]] HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace Quindrel::FileSystem::Windows
