// The memory of the kept synthesiser over many Play/Stop cycles: a composed
// piece played through the WAV render until its first notes have sounded,
// then stopped, a hundred times; the resident set after the first Play and
// after the 10th, 25th, 50th and 100th, and what the last added to the first.
// synth_memory_test holds the figure to its bound; this reports the curve.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "compose/compose.h"
#include "core/core.h"
#include "platform/midi/midi_out.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"

namespace {

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// As a user plays: until the first notes have sounded, then Stop.
bool playAndStop()
{
    if (play(nullptr, nullptr, 200) != 1) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1150));
    stopPlayback();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (playbackChainLive() != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_HundredPlays(benchmark::State& state)
{
    const std::string path = "/tmp/velorin-bench-" + std::to_string(getpid()) + ".wav";
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    fixSeedSeconds(1766372400);
    compose(keySignatureFor(2, 0), 0, 2, 73, 0);
    // The plays after which the resident set is read.
    constexpr std::array<int, 5> marks{1, 10, 25, 50, 100};
    std::array<double, marks.size()> resident{};
    for (auto _ : state) {
        std::size_t mark = 0;
        for (int played = 1; played <= marks.back(); played++) {
            if (!playAndStop()) {
                state.SkipWithError("a Play did not start or did not stop");
                break;
            }
            if (played == marks[mark]) resident[mark++] = residentMegabytes();
        }
    }
    for (std::size_t i = 0; i < marks.size(); i++)
        state.counters["rss_after_" + std::to_string(marks[i]) + "_MiB"] = resident[i];
    state.counters["rss_added_MiB"] = resident.back() - resident.front();
    configureMidiOut({});
    std::remove(path.c_str());
}
BENCHMARK(BM_HundredPlays)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
