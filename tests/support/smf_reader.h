// Reads back a Standard MIDI File written by the recorder backend
// ("record:FILE.mid") or by velorin-score, checking its structure on the
// way: the header, each track, variable-length deltas, running status, meta
// events and the end of each track. Times are converted to milliseconds
// through the tempo events, which a format 1 file keeps in its first track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SmfMessage {
    double ms;                 // since the start of the track (the device's open)
    std::int64_t tick;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
    int length;                // 1 to 3
    int track;                 // from 0, in the file's order
};

// A meta event other than the end of a track.
struct SmfMeta {
    int track;
    std::int64_t tick;
    std::uint8_t type;
    std::string data;
};

struct SmfFile {
    int format;
    int trackCount;
    int division;              // ticks per quarter note
    std::int64_t openedSteadyNs;   // from the text event at time 0; -1 when absent
    std::vector<SmfMessage> messages;   // channel messages, track by track
    std::vector<SmfMeta> metas;
};

// Returns 1 and fills file when path holds a well-formed file; 0 with the
// reason in error otherwise.
int readSmfFile(const char* path, SmfFile* file, std::string* error);
