// What Play costs the window on a sound server: how long midiOutOpen of the
// embedded synthesiser's live output holds the calling thread, on a clean
// start and while the last piece's release still rings. Needs a sound
// server (PULSE_SERVER, as tools/bench-live.sh starts one); the SoundFont
// is loaded before the first measured open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/midi/midi_out.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD chord[] = {0x643C90, 0x644090, 0x644390};   // C, E, G at velocity 100

// Opens, plays a chord for a moment and closes; returns the open's time in
// ms, or a negative number when it failed.
double playChord()
{
    HMIDIOUT device = nullptr;
    const Clock::time_point before = Clock::now();
    const MMRESULT opened = midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    if (opened != MMSYSERR_NOERROR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const DWORD note : chord) midiOutShortMsg(device, note);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    midiOutClose(device);
    return openMs;
}

void measure(benchmark::State& state, int pauseMs)
{
    if (std::getenv("PULSE_SERVER") == nullptr) {
        state.SkipWithError("no PULSE_SERVER: run through tools/bench-live.sh");
        return;
    }
    configureMidiOut({});
    if (playChord() < 0) {
        state.SkipWithError("the live output did not open");
        return;
    }
    double total = 0;
    double worst = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        const double ms = playChord();
        if (ms < 0) {
            state.SkipWithError("the live output did not open");
            break;
        }
        total += ms;
        worst = std::max(worst, ms);
        count++;
    }
    state.counters["open_mean_ms"] = count > 0 ? total / static_cast<double>(count) : 0;
    state.counters["open_max_ms"] = worst;
}

// The last release has ended: a clean open.
void BM_LiveOpenAfterSilence(benchmark::State& state) { measure(state, 4000); }
BENCHMARK(BM_LiveOpenAfterSilence)->Unit(benchmark::kMillisecond)->Iterations(5);

// Play again at once: the last release still rings.
void BM_LiveOpenDuringARelease(benchmark::State& state) { measure(state, 0); }
BENCHMARK(BM_LiveOpenDuringARelease)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
