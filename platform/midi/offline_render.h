// The offline renderer: a module of the MIDI room that turns a piece's
// timed messages into a WAV file through the embedded synthesiser, as fast
// as the machine allows. A program that must not link the sound libraries
// itself (velorin-score) loads it with dlopen only when it renders, and
// finds its two functions by the names below. Plain C types only: the
// module and its user agree on nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the module is: the build tree's directory while the program runs
// from there, else the installed one (the program's private library
// directory), both given by the build.
constexpr const char* offlineRenderModuleName = "velorin-wav.so";
constexpr const char* renderWavSymbol = "velorinRenderWav";
constexpr const char* freeWavSymbol = "velorinFreeWav";

// One message at its time: the packed word of a short message, as
// midiOutShortMsg takes it.
struct OfflineMessage {
    double seconds;
    std::uint32_t word;
};

struct OfflineRenderRequest {
    const OfflineMessage* messages;   // in time order
    std::size_t count;
    const char* soundFont;            // null or "": the synthesiser's rule (the system's SoundFont)
    const char* soundFontOrigin;      // how the user named it, for a message ("--soundfont")
    int sampleRate;
};

struct OfflineRenderResult {
    unsigned char* wav;   // the whole file, to be freed by velorinFreeWav
    std::size_t size;
    double seconds;       // of audio, the release of the last notes included
    char why[512];        // on failure, one line without its end
};

// Renders the messages with the SoundFont the synthesiser's rule picks, the
// synthesiser's gain and the programs the messages choose; after the last
// message, the sound goes on until it has died away (below -90 dBFS for
// 10 ms) or for 3 seconds at most, the last 20 ms then faded. Returns 1 and
// fills wav, or 0 with the reason in why.
using RenderWavFunction = int (*)(const OfflineRenderRequest* request, OfflineRenderResult* result);
using FreeWavFunction = void (*)(unsigned char* wav);
