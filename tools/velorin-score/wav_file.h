// The piece as a WAV file, rendered by the MIDI room's offline renderer,
// which is loaded only here: velorin-score links no sound library itself.
#pragma once

#include <cstdint>
#include <string>

// The rate velorin-score's files are written at.
constexpr int wavSampleRate = 44100;

// The last compose's playback list at tempo, through the synthesiser with
// soundFont (null: its own rule), at sampleRate. Returns 1 with the file's
// bytes in out, or 0 with the reason.
int pieceAsWav(std::int32_t tempo, const char* soundFont, const char* soundFontOrigin, int sampleRate,
               std::string& out);
