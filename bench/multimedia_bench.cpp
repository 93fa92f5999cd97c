// The multimedia layer's costs that the playback feels: how long the MIDI
// mapper takes to open the embedded synthesiser (the SoundFont is loaded
// then) and what it holds in memory; how late one-shot timer events fire,
// alone and in a chain that each callback extends, and the timer thread's
// slack; and how often a kill just before a deadline still cancels.
// timer_events_test holds the timers to their bounds; this reports figures.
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

// Lateness of one one-shot event of the given delay (range 0), while the
// period of range 1 is raised: 5 ms as the playback raises it, 1 ms the
// finest.
void BM_OneShotLateness(benchmark::State& state)
{
    const auto delay = static_cast<UINT>(state.range(0));
    const auto period = static_cast<UINT>(state.range(1));
    timeBeginPeriod(period);
    syncTimerThread(2000);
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
    state.counters["late_mean_us"] = count > 0 ? total / static_cast<double>(count) : 0;
    state.counters["late_max_us"] = worst;
    state.counters["slack_ns"] = static_cast<double>(timerThreadSlackNs());
    state.counters["real_time_priority"] = timerThreadRealTime();
    timeEndPeriod(period);
}
BENCHMARK(BM_OneShotLateness)
    ->ArgNames({"delay_ms", "period_ms"})
    ->Args({1, 5})->Args({5, 5})->Args({20, 5})->Args({187, 5})
    ->Args({0, 1})->Args({1, 1})->Args({5, 1})->Args({20, 1})->Args({100, 1})->Args({250, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(20);

// A chain as the playback builds it: each callback sets the next event.
struct Chain {
    std::atomic<int> links{0};
    int wanted = 0;
    UINT delay = 0;
    std::atomic<Clock::rep> setAt{0};
    std::atomic<double> worstUs{0};
    std::atomic<double> totalUs{0};
};

void chainLink(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* chain = reinterpret_cast<Chain*>(user);
    const Clock::time_point now = Clock::now();
    const Clock::time_point set{Clock::duration(chain->setAt.load())};
    const double late = std::chrono::duration<double, std::micro>(now - set).count() - chain->delay * 1000.0;
    chain->totalUs.store(chain->totalUs.load() + late);
    if (late > chain->worstUs.load()) chain->worstUs.store(late);
    if (chain->links.fetch_add(1) + 1 >= chain->wanted) return;
    chain->setAt.store(Clock::now().time_since_epoch().count());
    timeSetEvent(chain->delay, 0, chainLink, user, TIME_ONESHOT);
}

// Lateness of each link of a chain of 12 events of 10 ms, with 5 ms raised.
void BM_ChainedLateness(benchmark::State& state)
{
    timeBeginPeriod(5);
    double worst = 0;
    double total = 0;
    std::int64_t links = 0;
    for (auto _ : state) {
        Chain chain;
        chain.wanted = 12;
        chain.delay = 10;
        chain.setAt.store(Clock::now().time_since_epoch().count());
        if (timeSetEvent(chain.delay, 5, chainLink, reinterpret_cast<DWORD_PTR>(&chain), TIME_ONESHOT) == 0) {
            state.SkipWithError("timeSetEvent failed");
            break;
        }
        waitUntilTimerIdle(5000);
        worst = std::max(worst, chain.worstUs.load());
        total += chain.totalUs.load();
        links += chain.links.load();
    }
    timeEndPeriod(5);
    state.counters["late_mean_us"] = links > 0 ? total / static_cast<double>(links) : 0;
    state.counters["late_max_us"] = worst;
}
BENCHMARK(BM_ChainedLateness)->Unit(benchmark::kMillisecond)->Iterations(20);

// A kill of a 20 ms event range(0) microseconds after it was set: the share
// of kills that still cancelled it (the others found it fired already).
void BM_KillCloseToTheDeadline(benchmark::State& state)
{
    const auto killAt = std::chrono::microseconds(state.range(0));
    std::int64_t kills = 0;
    std::int64_t cancelled = 0;
    for (auto _ : state) {
        Fired fired;
        const Clock::time_point set = Clock::now();
        const UINT id = timeSetEvent(20, 0, markFired, reinterpret_cast<DWORD_PTR>(&fired), TIME_ONESHOT);
        if (id == 0) {
            state.SkipWithError("timeSetEvent failed");
            break;
        }
        std::this_thread::sleep_until(set + killAt);
        if (timeKillEvent(id) == TIMERR_NOERROR) cancelled++;
        kills++;
        waitUntilTimerIdle(5000);
    }
    state.counters["cancelled_share"] = kills > 0 ? static_cast<double>(cancelled) / static_cast<double>(kills) : 0;
}
BENCHMARK(BM_KillCloseToTheDeadline)->ArgName("kill_at_us")->Arg(16000)->Arg(18000)->Arg(19000)->Arg(19600)
    ->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
