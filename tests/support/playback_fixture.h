// What the playback tests share: small event lists built through the list
// operations, the recorder output chosen as a user would set it, waiting for
// a chain to end, and the recording read back as instants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/smf_reader.h"

// One event of a hand-made list: kind 0 a note (key, velocity), 1 a program
// change (program in key).
struct ListEvent {
    std::uint32_t delta;
    std::int32_t kind;
    std::uint8_t key;
    std::uint8_t velocity;
};

// Empties every list and fills list 0 (channel 0) and list 4 (channel 1),
// both flagged for playback, as a Compose leaves them.
void makePlaybackSources(const std::vector<ListEvent>& melody, const std::vector<ListEvent>& accompaniment);

// Points the MIDI mapper at a recording into the artifact directory; returns
// the file's path. Read by midiOutOpen, so set it before play.
std::string recordInto(const char* name);

// Waits until the chain has ended (at most timeoutMs); true when it has.
bool waitForChainEnd(int timeoutMs);

// A recording read back, with the words the playback sent: the mapper adds
// note-offs (0x8n) of its own for notes still sounding when it closes; they
// are kept apart, since the playback sends only 0x9n and 0xCn.
struct Recording {
    SmfFile file;
    std::vector<SmfMessage> sent;       // the playback's own messages
    std::vector<SmfMessage> closing;    // the mapper's note-offs at close
};
Recording readRecording(const std::string& path);

std::uint32_t wordOf(const SmfMessage& message);

struct Instant {
    double ms;
    std::vector<std::uint32_t> words;
};
// Messages within 2 ms of the first of a group form one instant (the events
// of one timer event go out within microseconds; instants lie 30 ms apart
// at the least).
std::vector<Instant> instantsOf(const std::vector<SmfMessage>& messages);

// The words the playback list holds, in list order.
std::vector<std::uint32_t> playbackListWords();
