// A take: a file that a backend fills while its device is open and that is
// whole at every moment. It is written into a partial file in the target's
// directory (".velorin-<pid>-<n>.partial", a short name whatever the
// target's), appended in blocks, with the sizes in its header rewritten
// after each block, and it replaces the target by rename when it is
// finished. A take that holds nothing worth keeping is removed and the
// earlier file stays. A target that exists and is not a regular file (a
// device, a FIFO, a link such as /dev/stdout) is written directly and never
// renamed over.
//
// Used by one thread at a time: the backend's writer, never the timer thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

constexpr std::size_t takeHeaderCapacity = 64;
constexpr std::size_t takeTrailerCapacity = 8;
constexpr std::size_t takeReasonSize = 256;
// Used for the sizes in a header while a direct target cannot be sought back
// to: what a stream of unknown length carries.
constexpr std::uint64_t takeLengthUnknown = ~std::uint64_t{0};

// The file format: a header whose sizes follow the data, and bytes that end
// the data (the end of a MIDI track) and are written again after each block.
struct TakeFormat {
    std::size_t headerBytes;
    std::size_t trailerBytes;
    std::array<BYTE, takeTrailerCapacity> trailer;
    // Fills headerBytes bytes for dataBytes of data (the trailer counted
    // in), or for takeLengthUnknown.
    void (*header)(BYTE* out, std::uint64_t dataBytes, const void* context);
    const void* context;
};

struct TakeFile;

// Creates the partial file (or opens the direct target) and writes the
// header. Returns null with the reason in why; then nothing was created and
// no file was changed.
TakeFile* openTakeFile(const char* target, const TakeFormat& format, std::array<char, takeReasonSize>* why);

// Adds bytes to the block in memory; a full block is written out.
// Returns 0 once a write has failed: from then on nothing more is written.
std::int32_t appendTake(TakeFile* take, const void* bytes, std::size_t count);

// Writes the block and the trailer, then the header's sizes. Returns 0 once
// a write has failed.
std::int32_t flushTake(TakeFile* take);

// Marks the take, as it stands on disk, as worth keeping: a process that a
// late signal ends at once (keepTakesAtOnce) then renames it over the
// target rather than removing it. Called after a flush once the take holds
// what makes it worth keeping.
void takeWorthKeeping(TakeFile* take);

// 1 until a write has failed; then the reason ("No space left on device").
std::int32_t takeWritable(const TakeFile* take);
const char* takeFailure(const TakeFile* take);

// Finishes the take and frees it. keep 1: the last block is written and the
// take replaces the target; keep 0, or a take whose writing failed: the
// partial file is removed and the target left as it was. Returns 1 when the
// target now holds the take, 0 otherwise, with the reason in why when a step
// failed (nothing when keep was 0).
std::int32_t closeTakeFile(TakeFile* take, std::int32_t keep, std::array<char, takeReasonSize>* why);
