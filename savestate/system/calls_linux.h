#pragma once

// What the Linux implementation of the file system shares between its files: an errno as the
// player's sentence, calls retried where a signal interrupts them, and the system's answers as
// the interface's types. Internal to the system room.

#include "savestate/system/filesystem.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace Quindrel::FileSystem::Linux {

/// What an errno means to a player, as a sentence.
[[nodiscard]] QString reason(int error);
/// Throws SaveStateError with reason(error).
[[noreturn]] void fail(int error);
/// fail(errno) where a call returned less than 0.
void check(int result);

[[nodiscard]] inline int descriptor(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

/// open(2), again where a signal interrupted it.
[[nodiscard]] int openRetrying(const char *path, int flags, mode_t mode = 0);

[[nodiscard]] FileSnapshot snapshotFrom(const struct stat &info);
[[nodiscard]] File::Kind kindOf(const struct stat &info);
/// fstat(2) of fd; throws where it fails.
[[nodiscard]] struct stat statusOf(int fd);

/// Notes a temporary file's path for removeTemporariesAndEnd(); returns its slot, or -1 where
/// none is free (then only the program's own clean-up removes it).
[[nodiscard]] int noteTemporary(const QByteArray &path);
void forgetTemporary(int slot);
/// A signal handler: removes the temporary files noted, then raises signal again.
void removeTemporariesAndEnd(int signal);

} // namespace Quindrel::FileSystem::Linux
