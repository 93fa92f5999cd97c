// A failure's line in a user's words, private to the MIDI layer: what failed
// and what to do, short enough for the status bar of a window of the
// default width, and whether the output was lost while it played.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills plain (size bytes with the end) from the line as stderr has it and
// sets *outputLost to 1 when nothing sent reaches anything any more.
void plainFailureWords(const char* line, char* plain, std::size_t size, std::int32_t* outputLost);
