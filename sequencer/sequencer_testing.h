// What the sequencer shows to tests and the benchmarks: the playback state,
// its timing arithmetic and the chain's own timing readings.
#pragma once

#include "sequencer/playback.h"
#include "sequencer/playback_probe.h"
#include "sequencer/sequencer.h"
