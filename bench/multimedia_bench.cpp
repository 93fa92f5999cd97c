// The multimedia layer's costs that the playback feels: how long the MIDI
// mapper takes to open the embedded synthesiser (the SoundFont is loaded
// then) and what it holds in memory, and how late one-shot timer events fire.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/midi/midi_out.h"
#include "platform/timers/timers_testing.h"
#include "platform/midi/midi_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

long residentKilobytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) kilobytes = std::atol(line + 6);
    std::fclose(status);
    return kilobytes;
}

// Rendering into a file, so that no sound card is needed; the open is the
// same as the live one but for the audio driver.
void BM_SynthOpenClose(benchmark::State& state)
{
    const std::string path = "/tmp/velorin-bench-" + std::to_string(getpid()) + ".wav";
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    const long before = residentKilobytes();
    long opened = 0;
    for (auto _ : state) {
        HMIDIOUT device = nullptr;
        if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            state.SkipWithError("the synthesiser did not open");
            break;
        }
        midiOutShortMsg(device, 0x7F3C90);   // a note, so a preset's samples are in use
        opened = std::max(opened, residentKilobytes());
        midiOutClose(device);
    }
    state.counters["rss_open_MiB"] = static_cast<double>(opened) / 1024.0;
    state.counters["rss_added_MiB"] = static_cast<double>(opened - before) / 1024.0;
    std::remove(path.c_str());
}
BENCHMARK(BM_SynthOpenClose)->Unit(benchmark::kMillisecond)->Iterations(10);

struct Fired {
    std::atomic<Clock::rep> at{0};
};

void markFired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<Fired*>(user)->at.store(Clock::now().time_since_epoch().count());
}

// Lateness of one one-shot event of the given delay, while a period of 5 ms
// is raised as the playback raises it.
void BM_OneShotLateness(benchmark::State& state)
{
    const auto delay = static_cast<UINT>(state.range(0));
    timeBeginPeriod(5);
    double total = 0;
    double worst = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        Fired fired;
        const Clock::time_point set = Clock::now();
        if (timeSetEvent(delay, 0, markFired, reinterpret_cast<DWORD_PTR>(&fired), TIME_ONESHOT) == 0) {
            state.SkipWithError("timeSetEvent failed");
            break;
        }
        waitUntilTimerIdle(5000);
        const Clock::time_point at{Clock::duration(fired.at.load())};
        const double late = std::chrono::duration<double, std::micro>(at - set).count() - delay * 1000.0;
        total += late;
        worst = std::max(worst, late);
        count++;
    }
    timeEndPeriod(5);
    state.counters["late_mean_us"] = count > 0 ? total / static_cast<double>(count) : 0;
    state.counters["late_max_us"] = worst;
    state.counters["real_time_priority"] = timerThreadRealTime();
}
BENCHMARK(BM_OneShotLateness)->Arg(1)->Arg(5)->Arg(20)->Arg(187)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
