// The score tool's output: one composition, as the engine and the event
// lists left it, written as one line of JSON.
#pragma once

#include <string>

// Everything of the last compose: the Composition, the measure store, the
// current plan, event lists 0 to 4 and the playback list. `time` is the
// seconds the compose was seeded with, `tonic` the tonic's name.
std::string scoreAsJson(long long time, const char* tonic);
