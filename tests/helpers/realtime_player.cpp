// The player that timer_realtime_test runs as an unprivileged user, with a
// system bus of the test's own:
//   realtime_player timer|call|audio
// It prints one line, "outcome N policy P" (and "ms T" for call), and ends
// with status 0; 1 when what it tried could not be done, 2 for a wrong mode.
//   timer   the timer thread's real-time outcome and scheduling policy
//   call    one request for the calling thread, and how long it took
//   audio   the policy the synthesiser's audio thread gets
// The grants come from RealtimeKit by way of polkit, both ordinary
// processes: on a loaded machine they may take seconds, so the player
// waits for them up to grantWait.
#include <sched.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "platform/realtime/realtime.h"
#include "platform/timers/timers.h"
#include "platform/timers/timers_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto grantWait = std::chrono::seconds(10);

int policyOf(std::int64_t tid)
{
    return sched_getscheduler(static_cast<pid_t>(tid)) & ~SCHED_RESET_ON_FORK;
}

void noteProcedure(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

int timerThread()
{
    if (timeSetEvent(20, 1, noteProcedure, 0, TIME_ONESHOT) == 0) return 1;
    const Clock::time_point until = Clock::now() + grantWait;
    while (timerThreadRealTime() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("outcome %d policy %d\n", timerThreadRealTime(), policyOf(timerThreadId()));
    return 0;
}

int oneCall()
{
    const Clock::time_point start = Clock::now();
    const int outcome = makeThreadRealtime(currentThreadId(), 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("outcome %d policy %d ms %lld\n", outcome, policyOf(0), static_cast<long long>(ms));
    return 0;
}

int audioThread()
{
    HMIDIOUT device = nullptr;
    if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 1;
    int policy = -1;
    const Clock::time_point until = Clock::now() + grantWait;
    while (Clock::now() < until) {
        const std::int64_t tid = synthAudioThreadId();
        policy = tid == 0 ? -1 : policyOf(tid);
        if (policy == SCHED_RR || policy == SCHED_FIFO) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("outcome 0 policy %d\n", policy);
    return midiOutClose(device) == MMSYSERR_NOERROR ? 0 : 1;
}

struct Mode {
    const char* name;
    int (*run)();
};

constexpr std::array<Mode, 3> modes{{
    {"timer", timerThread},
    {"call", oneCall},
    {"audio", audioThread},
}};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2) {
        for (const Mode& mode : modes)
            if (std::strcmp(argv[1], mode.name) == 0) return mode.run();
    }
    std::fprintf(stderr, "usage: realtime_player timer|call|audio\n");
    return 2;
}
