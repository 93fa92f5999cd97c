// How punctual the playback's timer chain is: a composed piece played at
// tempo 200 into the recorder, first on an idle machine, then with every core
// but one kept busy by spinning processes. For every timer event, its
// lateness against the moment the chain asked for (the steady clock when the
// event was set, plus its delay): median, p99 and max; the process's CPU time
// while playing, as a share of one core; and the drift of the last instant
// against the piece's ideal musical time.
//
// Targets: p99 <= 1 ms, max <= 3 ms, CPU <= 2 % of one core.
//   playback_timing_bench [seed]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "compose/compose.h"
#include "platform/midi/midi_testing.h"
#include "platform/timers/timers_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"

namespace {

constexpr std::int32_t benchTempo = 200;

// What the runs of one condition gathered.
struct RunFigures {
    std::vector<double> lateness;   // ms, every timer event that fired
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double worstDriftMs = 0;        // last instant, against the ideal musical time
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The nearest-rank percentile of sorted values.
double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty()) return 0.0;
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * static_cast<double>(sorted.size()))));
    return sorted[std::min(rank, sorted.size()) - 1];
}

// The ticks from the start of the piece to its last instant.
std::uint64_t ticksToLastInstant()
{
    std::uint64_t ticks = 0;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) ticks += node->delta;
    return ticks;
}

bool playOnce(const std::string& recording, RunFigures& figures)
{
    configureMidiOut({.setting = ("record:" + recording).c_str()});
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    if (play(nullptr, nullptr, benchTempo) != 1) return false;
    while (playbackChainLive() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    figures.cpuSeconds += processCpuSeconds() - cpuStart;
    figures.wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    const std::int32_t count = chainTimingCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const ChainEventTiming t = chainTimingAt(i);
        if (t.firedNs == 0) return false;
        figures.lateness.push_back(static_cast<double>(t.firedNs - t.askedNs) / 1e6);
    }
    if (count == 0) return false;
    // The first event was asked for one second after Play; from there the
    // piece's instants lie at their exact tick times.
    const double idealLastMs = static_cast<double>(ticksToLastInstant()) * millisecondsPerTick(benchTempo);
    const double lastMs = static_cast<double>(chainTimingAt(count - 1).firedNs - chainTimingAt(0).askedNs) / 1e6;
    const double drift = lastMs - idealLastMs;
    if (std::abs(drift) > std::abs(figures.worstDriftMs)) figures.worstDriftMs = drift;
    return true;
}

bool playRuns(const std::string& recording, int runs, RunFigures& figures)
{
    for (int i = 0; i < runs; ++i)
        if (!playOnce(recording, figures)) return false;
    std::sort(figures.lateness.begin(), figures.lateness.end());
    return true;
}

// Spinning children, one per core but one: processes, so that their CPU time
// is not counted as the player's. In its own session a child stands for
// another program's work (the kernel's autogroups then weigh the player
// against it as a whole); in the player's session, for the worst case of
// load that shares the player's own scheduling group.
std::vector<pid_t> startBusyProcesses(int count, bool ownSession)
{
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // A bench stopped half way must not leave its load spinning.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (ownSession) setsid();
            volatile std::uint64_t spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) children.push_back(child);
    }
    return children;
}

void stopBusyProcesses(const std::vector<pid_t>& children)
{
    for (const pid_t child : children) kill(child, SIGKILL);
    for (const pid_t child : children) waitpid(child, nullptr, 0);
}

void printFigures(const char* condition, const RunFigures& f)
{
    const double p99 = percentile(f.lateness, 99), max = f.lateness.back();
    const double cpuPercent = 100.0 * f.cpuSeconds / f.wallSeconds;
    const bool met = p99 <= 1.0 && max <= 3.0 && cpuPercent <= 2.0;
    std::printf("%-20s %6zu  %8.3f  %8.3f  %8.3f  %7.3f  %9.3f  %6.1f  %s\n", condition, f.lateness.size(),
                percentile(f.lateness, 50), p99, max, cpuPercent, f.worstDriftMs, f.wallSeconds, met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    const long long seed = argc > 1 ? std::atoll(argv[1]) : 1766372400LL;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fixSeedSeconds(seed);
    compose(keySignatureFor(0, 0), 0, 0, 0, 0);
    const char* temporary = std::getenv("TMPDIR");
    const std::string recording = std::string(temporary != nullptr ? temporary : "/tmp") + "/velorin_timing_bench.mid";
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const long busyCount = std::max(0L, cores - 1);

    std::printf("playback timing: seed %lld, tempo %d, %d runs of the piece per condition, %ld cores\n", seed,
                benchTempo, runs, cores);
    std::printf("%-20s %6s  %8s  %8s  %8s  %7s  %9s  %6s\n", "condition", "events", "median", "p99", "max", "cpu %",
                "drift", "wall");
    std::printf("%-20s %6s  %8s  %8s  %8s  %7s  %9s  %6s\n", "", "", "late ms", "late ms", "late ms", "1 core",
                "worst ms", "s");
    RunFigures idle{};
    if (!playRuns(recording, runs, idle)) {
        std::fprintf(stderr, "playback_timing_bench: the piece did not play\n");
        return 1;
    }
    printFigures("idle", idle);

    for (const bool ownSession : {false, true}) {
        const std::vector<pid_t> busy = startBusyProcesses(static_cast<int>(busyCount), ownSession);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RunFigures loaded{};
        const bool played = playRuns(recording, runs, loaded);
        stopBusyProcesses(busy);
        if (!played) {
            std::fprintf(stderr, "playback_timing_bench: the piece did not play under load\n");
            return 1;
        }
        char condition[64];
        std::snprintf(condition, sizeof condition, "%ld busy, %s", busyCount, ownSession ? "other" : "same");
        printFigures(condition, loaded);
    }
    std::printf("timer thread real-time priority: %s\n", timerThreadRealTime() != 0 ? "yes" : "refused");
    std::remove(recording.c_str());
    return 0;
}
