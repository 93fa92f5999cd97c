// Files that are whole: a piece is written beside its target and renamed
// over it once complete, so that a reader never finds part of one and a
// failure leaves the target as it was.
#pragma once

#include <array>
#include <string>

constexpr std::size_t fileReasonSize = 512;

// Writes bytes to target: "-" is standard output; a target that exists and
// is not a regular file (a device, a FIFO, a link such as /dev/stdout) is
// written directly, never renamed over; anything else goes to a temporary
// file in the target's directory, synced, given the mode a new file gets
// (0666 less the umask) and renamed over the target. Returns 1 when the
// target holds bytes; otherwise 0, with "TARGET: cause" in why and no
// temporary file left behind.
int writeWholeFile(const char* target, const std::string& bytes, std::array<char, fileReasonSize>* why);
