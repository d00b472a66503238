// File::writeWithin on Linux: a save's bytes stored through a mapping of the file, never by
// write(2). Why: a write at an offset lengthens a file that another program (an emulator starting
// to rewrite its state) has just cut short, and leaves this save's bytes after a hole; a store
// into a mapped page past the file's end raises SIGBUS instead, and the system orders it with the
// other program's truncation, which no look at the file's size before a write(2) can. A handler
// of SIGBUS jumps back out of the store that faulted.

#include "savestate/system/filesystem.h"

#include "savestate/system/calls_linux.h"
#include "savestate/game/saveerror.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quindrel::FileSystem {

using namespace Linux;

namespace {

// Where a store into a mapped page past the file's end jumps back to (SIGBUS), while the one
// saving thread stores a save's bytes; a fault anywhere else is not a save's.
struct StoreGuard
{
    sigjmp_buf back;
    const char *start = nullptr;
    const char *end = nullptr;
};
std::atomic<StoreGuard *> activeStore{nullptr};
struct sigaction actionBeforeStores {};

void onBusError(int /*signal*/, siginfo_t *info, void * /*context*/)
{
    StoreGuard *guard = activeStore.load(std::memory_order_relaxed);
    const char *at = static_cast<const char *>(info->si_addr);
    if (guard && at >= guard->start && at < guard->end)
        siglongjmp(guard->back, 1);
    // Not a save's store: the handler before it (or the default, which ends the program) takes
    // a fault when the instruction runs again, and a signal sent (kill, si_code 0 or less) when
    // it is raised again, which SA_NODEFER delivers before the raise returns.
    ::sigaction(SIGBUS, &actionBeforeStores, nullptr);
    if (info->si_code <= 0)
        ::raise(SIGBUS);
}

// Set once, and again only where something else has set its own since (a look costs one system
// call; setting and putting back around every store would cost two). Without SA_NODEFER, the
// jump out would leave SIGBUS blocked (sigsetjmp keeps no mask, to spare a call).
void setStoreHandler()
{
    struct sigaction now {};
    if (::sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onBusError)
        return;
    struct sigaction jump {};
    jump.sa_sigaction = onBusError;
    jump.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&jump.sa_mask);
    ::sigaction(SIGBUS, &jump, &actionBeforeStores);
}

[[noreturn]] void failCutShort()
{
    throw SaveStateError(QStringLiteral("Another program cut it short while Quindrel wrote it, and nothing of "
                                        "this save is in it. Save again once that program is done."));
}

} // namespace

namespace {

// Takes back what the stores of pieces (the first count, the last perhaps in part) left in the
// file after another program cut it to size: each byte that still holds this save's holds again
// what it held before (old, the pieces' bytes in order) where it lies within the file, and zero,
// as the system keeps a page past the end, where it does not. A byte that the other program has
// written since is its own and stays. A page wholly past the end is not touched: it faults, and
// the file keeps nothing there (it reads zero should the file grow again).
void takeBack(std::span<const File::Piece> pieces, std::size_t count, const QVarLengthArray<char, 64> &old, char *mapped,
              qint64 start, qint64 size, qint64 page)
{
    const qint64 mappedEnd = (size + page - 1) / page * page;
    qsizetype at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const File::Piece &piece = pieces[i];
        for (qint64 j = 0; j < piece.length; ++j) {
            const qint64 offset = piece.offset + j;
            if (offset >= mappedEnd)
                continue;
            char expected = piece.bytes[j];
            char *const byte = &mapped[offset - start];
            // The builtin that std::atomic_ref wraps, as libc++ 14 (the browser's build) has no atomic_ref.
            __atomic_compare_exchange_n(byte, &expected, offset < size ? old.at(at + j) : '\0', false,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED);
        }
        at += piece.length;
    }
}

} // namespace

FileSnapshot File::writeWithin(std::span<const Piece> pieces, qsizetype &written) const
{
    written = 0;
    if (pieces.empty())
        return snapshot();
    const auto [first, last] = [&] {
        qint64 from = pieces.front().offset;
        qint64 to = from;
        for (const Piece &piece : pieces) {
            from = std::min(from, piece.offset);
            to = std::max(to, piece.offset + piece.length);
        }
        return std::pair{from, to};
    }();
    // A store past the end faults only where its page lies past the end as a whole; one into the
    // page that holds the end lands in no file. So the end is looked at before the stores and after.
    if (snapshot().size < last)
        failCutShort();
    // The file-size limit holds as for write(2), which fails at or past it: the pieces before the
    // first that reaches past it are written.
    const qint64 limit = [] {
        rlimit size{};
        return ::getrlimit(RLIMIT_FSIZE, &size) == 0 && size.rlim_cur != RLIM_INFINITY
                   ? static_cast<qint64>(std::min<rlim_t>(size.rlim_cur, std::numeric_limits<qint64>::max()))
                   : std::numeric_limits<qint64>::max();
    }();
    const auto withinLimit = [&](const Piece &piece) { return piece.offset + piece.length <= limit; };
    // Through one mapping of the file for all the pieces.
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 start = first / page * page;
    const auto span = static_cast<size_t>(last - start);
    void *mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor(m_handle), start);
    if (mapped == MAP_FAILED && errno == ENODEV) {
        // A file system that maps no files (some network and FUSE ones): the end as looked at a
        // moment before the writes.
        for (const Piece &piece : pieces) {
            if (!withinLimit(piece))
                fail(EFBIG);
            ++written; // perhaps in part, should it fail
            writeAt(piece.offset, piece.bytes, piece.length);
        }
        return snapshot();
    }
    if (mapped == MAP_FAILED)
        fail(errno);
    char *const bytes = static_cast<char *>(mapped);
    setStoreHandler();
    StoreGuard guard;
    guard.start = bytes;
    guard.end = bytes + span;
    // What the pieces' bytes held, in order, each piece's saved before it is stored; made before
    // the jump point, as an object changed after it would be indeterminate after the jump.
    qsizetype total = 0;
    for (const Piece &piece : pieces)
        total += piece.length;
    QVarLengthArray<char, 64> old(total); // a save's few fields need no allocation
    char *const oldBytes = old.data();
    volatile qsizetype saved = 0;  // pieces whose old bytes are saved; read again after a jump back
    volatile qsizetype stored = 0; // pieces stored whole
    volatile bool faulted = false;
    if (sigsetjmp(guard.back, 0) == 0) {
        activeStore.store(&guard, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        qsizetype at = 0;
        for (const Piece &piece : pieces) {
            if (!withinLimit(piece))
                break;
            // Its page faulted in for writing at once (an atomic or of nothing changes no byte):
            // a read of the old bytes first would fault it in for reading, then again for writing.
            // The builtin that std::atomic_ref wraps, as libc++ 14 (the browser's build) has none.
            (void)__atomic_fetch_or(&bytes[piece.offset - start], 0, __ATOMIC_RELAXED);
            std::memcpy(oldBytes + at, bytes + (piece.offset - start), static_cast<size_t>(piece.length));
            saved = saved + 1;
            std::memcpy(bytes + (piece.offset - start), piece.bytes, static_cast<size_t>(piece.length));
            stored = stored + 1;
            at += piece.length;
        }
    } else {
        faulted = true;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // The pieces that may hold this save's bytes, the last perhaps in part.
    const auto touched = static_cast<std::size_t>(saved);
    // Also what the file is after the stores, which munmap leaves as it is.
    struct stat info {};
    const volatile bool told = ::fstat(descriptor(m_handle), &info) == 0;
    const volatile bool cutShort = told && info.st_size < last;
    if (cutShort && sigsetjmp(guard.back, 0) == 0)
        takeBack(pieces, touched, old, bytes, start, info.st_size, page);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeStore.store(nullptr, std::memory_order_relaxed);
    ::munmap(mapped, span);
    if (cutShort)
        failCutShort(); // nothing of it in the file: written stays 0
    written = static_cast<qsizetype>(touched);
    if (stored < static_cast<qsizetype>(pieces.size())) {
        if (!faulted)
            fail(EFBIG);
        throw SaveStateError(QStringLiteral("The disk refused the write (it may be full)."));
    }
    return told ? snapshotFrom(info) : snapshot();
}

} // namespace Quindrel::FileSystem
