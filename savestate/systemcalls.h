#pragma once

// The few system calls of the core, retried when a signal interrupts them, with their failures
// turned into SaveStateError reasons ready for the player.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace Quindrel::SystemCalls {

/// What an errno means to a player, as a sentence.
[[nodiscard]] QString reason(int error);

/// Throws SaveStateError with the reason for error.
[[noreturn]] void fail(int error);

/// Throws for a result below 0, with errno's reason.
void check(int result);

/// open(2), again while a signal interrupts it.
[[nodiscard]] int openRetrying(const char *path, int flags, mode_t mode = 0);

/// pread(2) of exactly length bytes, or fewer at the end of the file; throws on an error.
[[nodiscard]] ssize_t preadAll(int fd, void *buffer, size_t length, off_t offset);

/// pwrite(2) of all of length bytes; throws on an error or a short write.
void pwriteAll(int fd, const void *buffer, size_t length, off_t offset);

/// write(2) of all of bytes; throws on an error.
void writeAll(int fd, const QByteArray &bytes);

} // namespace Quindrel::SystemCalls
