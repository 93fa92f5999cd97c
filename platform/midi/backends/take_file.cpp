// Each block goes out as one positional write of the block and the trailer
// at the end of the data, followed by one write of the header: a reader that
// comes between the two finds the header's older sizes, which still describe
// whole data. The writes are small (a block is 64 KiB at most), so a process
// killed meanwhile leaves each of them done or not done.
#include "platform/midi/backends/take_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t blockBytes = 64 * 1024;
constexpr int partialNameTries = 8;
// ".velorin-" and two numbers of ten digits at most, ".partial" and the zero.
constexpr std::size_t partialNameSize = 48;

std::atomic<int> takesOpened{0};

}  // namespace

struct TakeFile {
    int fd;
    bool direct;       // the target itself, never renamed over
    bool seekable;     // the header can be rewritten in place
    bool failed;
    TakeFormat format;
    std::uint64_t dataBytes;    // on disk, the trailer not counted
    std::size_t blockUsed;
    int slot;          // in openTakes, or -1
    int directory;     // the target's directory, where the partial file grows
    std::array<char, NAME_MAX + 1> name;          // the target's name in it
    std::array<char, partialNameSize> partial;   // the partial file's
    std::array<char, takeReasonSize> failure;
    std::array<BYTE, blockBytes> block;
};

namespace {

// The takes open now, for a process that a late signal ends at once: a
// signal handler may read a slot's take without a lock or an allocation.
// The state says who has the slot; the one who moves it to slotTaken alone
// may rename or remove the partial file, and frees the slot afterwards.
enum SlotState : int { slotFree, slotFilling, slotOpen, slotWorthKeeping, slotTaken };

struct OpenTake {
    std::atomic<int> state;
    TakeFile* take;   // set while the state is past slotFilling
};

std::array<OpenTake, 4> openTakes{};   // one playback at a time: room to spare
static_assert(std::atomic<int>::is_always_lock_free);

// A take finds no slot only when more are open than the table holds; it is
// then not kept by a late signal, and nothing else changes.
void registerTake(TakeFile* take)
{
    for (std::size_t i = 0; i < openTakes.size(); i++) {
        int expected = slotFree;
        if (!openTakes[i].state.compare_exchange_strong(expected, slotFilling)) continue;
        openTakes[i].take = take;
        take->slot = static_cast<int>(i);
        openTakes[i].state.store(slotOpen, std::memory_order_release);
        return;
    }
}

// 0 when a late signal took the take first: the process is ending, and its
// files are the handler's.
int claimTake(TakeFile* take)
{
    if (take->slot < 0) return 1;
    OpenTake& slot = openTakes[static_cast<std::size_t>(take->slot)];
    for (int expected : {slotOpen, slotWorthKeeping})
        if (slot.state.compare_exchange_strong(expected, slotTaken)) return 1;
    return 0;
}

void releaseSlot(TakeFile* take)
{
    if (take->slot >= 0) openTakes[static_cast<std::size_t>(take->slot)].state.store(slotFree);
}

void say(std::array<char, takeReasonSize>* why, const char* text)
{
    if (why != nullptr) std::snprintf(why->data(), why->size(), "%s", text);
}

// A failed take is not kept, by a late signal either.
void fail(TakeFile* take, int error)
{
    if (take->failed) return;
    take->failed = true;
    if (take->slot >= 0) {
        int expected = slotWorthKeeping;
        openTakes[static_cast<std::size_t>(take->slot)].state.compare_exchange_strong(expected, slotOpen);
    }
    std::snprintf(take->failure.data(), take->failure.size(), "%s", std::strerror(error != 0 ? error : EIO));
}

// A short write without an error is a full device or file system too.
int writeAll(TakeFile* take, const iovec* parts, int count, std::uint64_t at)
{
    std::size_t wanted = 0;
    for (int i = 0; i < count; i++) wanted += parts[i].iov_len;
    if (wanted == 0) return 1;
    ssize_t written = take->seekable ? pwritev(take->fd, parts, count, static_cast<off_t>(at))
                                     : writev(take->fd, parts, count);
    while (written < 0 && errno == EINTR)
        written = take->seekable ? pwritev(take->fd, parts, count, static_cast<off_t>(at))
                                 : writev(take->fd, parts, count);
    if (written == static_cast<ssize_t>(wanted)) return 1;
    fail(take, written < 0 ? errno : ENOSPC);
    return 0;
}

int writeHeader(TakeFile* take, std::uint64_t dataBytes)
{
    std::array<BYTE, takeHeaderCapacity> header{};
    take->format.header(header.data(), dataBytes, take->format.context);
    const iovec part{header.data(), take->format.headerBytes};
    return writeAll(take, &part, 1, 0);
}

// Appends the block; where the file can be sought, the trailer follows it at
// once and the header then takes the new sizes. A stream gets its trailer
// only at the end.
int writeBlock(TakeFile* take, bool last)
{
    if (take->failed) return 0;
    const bool withTrailer = take->seekable || last;
    const std::array<iovec, 2> parts{{
        {take->block.data(), take->blockUsed},
        {take->format.trailer.data(), withTrailer ? take->format.trailerBytes : 0},
    }};
    if (writeAll(take, parts.data(), 2, take->format.headerBytes + take->dataBytes) == 0) return 0;
    take->dataBytes += take->blockUsed;
    take->blockUsed = 0;
    if (!take->seekable) return 1;
    return writeHeader(take, take->dataBytes + take->format.trailerBytes);
}

// The partial file has a short name of its own in the target's directory,
// so that any name the directory takes for the target works. The name holds
// the process id and a serial, so that two programs, two takes of one, or a
// take left by a killed program never meet.
int createPartial(TakeFile* take, mode_t mode)
{
    const int serial = takesOpened.fetch_add(1);
    for (int attempt = 0; attempt < partialNameTries; attempt++) {
        std::snprintf(take->partial.data(), take->partial.size(), ".velorin-%d-%d.partial",
                      static_cast<int>(getpid()), serial + attempt);
        const int fd = openat(take->directory, take->partial.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Splits the target into its directory, opened to work in, and its name.
int openDirectory(TakeFile* take, const char* target)
{
    const char* slash = std::strrchr(target, '/');
    const char* name = slash != nullptr ? slash + 1 : target;
    if (*name == '\0') {
        errno = EISDIR;
        return -1;
    }
    if (std::strlen(name) >= take->name.size()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::snprintf(take->name.data(), take->name.size(), "%s", name);
    if (slash == nullptr) return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string directory = slash == target ? std::string("/") : std::string(target, slash);
    return open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What the target is decides how it is written: missing or a regular file,
// through a partial file; anything else, directly.
int openTarget(TakeFile* take)
{
    struct stat seen {};
    if (fstatat(take->directory, take->name.data(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return -1;
        return createPartial(take, 0666);
    }
    if (S_ISREG(seen.st_mode)) {
        // A rename would replace a file the user may not write.
        if (faccessat(take->directory, take->name.data(), W_OK, 0) != 0) return -1;
        const int fd = createPartial(take, 0600);
        if (fd >= 0) fchmod(fd, seen.st_mode & 07777);
        return fd;
    }
    take->direct = true;
    struct stat resolved {};
    const bool regular = fstatat(take->directory, take->name.data(), &resolved, 0) == 0 && S_ISREG(resolved.st_mode);
    return openat(take->directory, take->name.data(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
}

void removePartial(TakeFile* take)
{
    if (!take->direct) unlinkat(take->directory, take->partial.data(), 0);
}

void freeTake(TakeFile* take)
{
    if (take->directory >= 0) close(take->directory);
    releaseSlot(take);
    delete take;
}

void discard(TakeFile* take)
{
    close(take->fd);
    removePartial(take);
    freeTake(take);
}

}  // namespace

TakeFile* openTakeFile(const char* target, const TakeFormat& format, std::array<char, takeReasonSize>* why)
{
    if (target == nullptr || target[0] == '\0') {
        say(why, std::strerror(ENOENT));
        return nullptr;
    }
    auto* take = new TakeFile{};
    take->format = format;
    take->fd = -1;
    take->slot = -1;
    take->directory = openDirectory(take, target);
    if (take->directory >= 0) take->fd = openTarget(take);
    if (take->fd < 0) {
        say(why, std::strerror(errno));
        freeTake(take);
        return nullptr;
    }
    take->seekable = lseek(take->fd, 0, SEEK_CUR) >= 0;
    const std::uint64_t length = take->seekable ? format.trailerBytes : takeLengthUnknown;
    const iovec trailer{take->format.trailer.data(), take->seekable ? format.trailerBytes : 0};
    if (writeHeader(take, length) == 0 || writeAll(take, &trailer, 1, format.headerBytes) == 0) {
        say(why, take->failure.data());
        discard(take);
        return nullptr;
    }
    if (!take->direct) registerTake(take);
    return take;
}

std::int32_t appendTake(TakeFile* take, const void* bytes, std::size_t count)
{
    const auto* from = static_cast<const BYTE*>(bytes);
    while (count > 0 && !take->failed) {
        const std::size_t room = take->block.size() - take->blockUsed;
        const std::size_t taken = count < room ? count : room;
        std::memcpy(take->block.data() + take->blockUsed, from, taken);
        take->blockUsed += taken;
        from += taken;
        count -= taken;
        if (take->blockUsed == take->block.size()) writeBlock(take, false);
    }
    return take->failed ? 0 : 1;
}

std::int32_t flushTake(TakeFile* take)
{
    if (take->blockUsed == 0) return take->failed ? 0 : 1;
    return writeBlock(take, false);
}

void takeWorthKeeping(TakeFile* take)
{
    if (take->slot < 0 || take->failed) return;
    int expected = slotOpen;
    openTakes[static_cast<std::size_t>(take->slot)].state.compare_exchange_strong(expected, slotWorthKeeping);
}

std::int32_t takeWritable(const TakeFile* take) { return take->failed ? 0 : 1; }

const char* takeFailure(const TakeFile* take) { return take->failed ? take->failure.data() : ""; }

std::int32_t closeTakeFile(TakeFile* take, std::int32_t keep, std::array<char, takeReasonSize>* why)
{
    if (keep == 0 || take->failed) {
        if (keep != 0) say(why, take->failure.data());
        if (claimTake(take) == 0) return 0;
        discard(take);
        return 0;
    }
    writeBlock(take, true);
    const bool written = !take->failed;
    const bool closed = close(take->fd) == 0;
    if (claimTake(take) == 0) return 0;
    if (!written || !closed) {
        say(why, written ? std::strerror(errno) : take->failure.data());
        removePartial(take);
        freeTake(take);
        return 0;
    }
    std::int32_t result = 1;
    if (!take->direct && renameat(take->directory, take->partial.data(), take->directory, take->name.data()) != 0) {
        say(why, std::strerror(errno));
        removePartial(take);
        result = 0;
    }
    freeTake(take);
    return result;
}

// Only what is safe in a signal handler: atomics, renameat, unlinkat. The
// slots stay taken, as the process ends next.
void keepTakesAtOnce()
{
    for (OpenTake& slot : openTakes) {
        int state = slot.state.load(std::memory_order_acquire);
        if (state != slotOpen && state != slotWorthKeeping) continue;
        if (!slot.state.compare_exchange_strong(state, slotTaken)) continue;
        const TakeFile* take = slot.take;
        if (state == slotWorthKeeping)
            renameat(take->directory, take->partial.data(), take->directory, take->name.data());
        else
            unlinkat(take->directory, take->partial.data(), 0);
    }
}
