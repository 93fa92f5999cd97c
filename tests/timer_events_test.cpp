// The multimedia timers against the real steady clock and the real timer
// thread: one-shot events fire once, never early and close to their
// deadline, one at a time, in deadline order; kills, chains, faults, caps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/timers/timers_testing.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// A chain's events never come early, in every build; how much later is
// what a loaded machine may add to a wake-up (timing.h), asserted in the
// plain build only. The benchmarks measure it properly.
constexpr double lateToleranceMs = wakeUpSlackMs;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What one event's callback leaves for the test thread. The event carries the address of this
// object as its user value, so the object must outlive the event.
struct Firing {
    std::atomic<int> calls{0};
    std::atomic<Clock::rep> firedAt{0};
    std::atomic<UINT> timerId{0};
};

void recordFiring(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* firing = reinterpret_cast<Firing*>(user);
    firing->firedAt.store(Clock::now().time_since_epoch().count());
    firing->timerId.store(timerId);
    // The count goes up last, so a thread that sees the call counted also sees its time and id.
    firing->calls.fetch_add(1);
}

// Turns the stored tick count back into a time point of the same clock, so it can be compared with
// readings taken on the test thread.
Clock::time_point firedAt(const Firing& firing)
{
    return Clock::time_point(Clock::duration(firing.firedAt.load()));
}

// Leaves the process-wide timer state as the next test expects it. The locals of a test body are
// already gone when TearDown runs, so a test whose callback writes to a local has to see its
// events finished or killed before the body returns.
class TimerEvents : public testing::Test {
protected:
    void TearDown() override
    {
        // A count of 0 disarms the injected fault, as a pair of zeros restores the true caps;
        // otherwise either would reach into the next test.
        failNthTimeSetEvent(0);
        overrideTimeCaps(0, 0);
        EXPECT_EQ(waitUntilTimerIdle(5000), 1);
    }
};

TEST_F(TimerEvents, CapsReportTheTruePeriods)
{
    TIMECAPS caps{0, 0};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    EXPECT_EQ(sizeof(TIMECAPS), 8u);
    // The size argument is checked against the structure, and one byte too few is refused.
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof(caps) - 1), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof(caps)), TIMERR_NOCANDO);
}

TEST_F(TimerEvents, CapsCanBeOverriddenForTests)
{
    overrideTimeCaps(10, 100);
    TIMECAPS caps{0, 0};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 10u);
    EXPECT_EQ(caps.wPeriodMax, 100u);
    overrideTimeCaps(0, 0);
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
}

TEST_F(TimerEvents, PeriodsAreCountedAndMustBalance)
{
    // The counts below are absolute, so no earlier test may have left a period raised.
    ASSERT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(1000001), TIMERR_NOCANDO);
    EXPECT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    // Each successful begin counts, also a repeated one: 5, 5 and 1 make 3. The matching ends
    // below take it to 2, 1 and 0, and a refused end leaves it alone.
    EXPECT_EQ(raisedPeriodCount(), 3);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO);   // never raised
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);   // already restored
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(raisedPeriodCount(), 1);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
}

// The slack belongs to the timer thread, so each change of period is followed by syncTimerThread
// before the slack is read.
TEST_F(TimerEvents, RaisedPeriodLowersTheTimerThreadsSlack)
{
    ASSERT_EQ(syncTimerThread(2000), 1);
    const std::int64_t defaultSlack = timerThreadSlackNs();
    ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    ASSERT_EQ(syncTimerThread(2000), 1);
    // The minimum covers both kinds of thread: a default of 50000 ns has to fall to 1, while a
    // default of 0 stays 0.
    EXPECT_EQ(timerThreadSlackNs(), std::min<std::int64_t>(defaultSlack, 1));
    ASSERT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    ASSERT_EQ(syncTimerThread(2000), 1);
    EXPECT_EQ(timerThreadSlackNs(), defaultSlack);
    // A thread of ordinary priority has the kernel's default slack; a
    // real-time one has none.
    if (timerThreadRealTime() == 0) {
        EXPECT_GT(defaultSlack, 1);
    }
}

TEST_F(TimerEvents, OneShotFiresOnceNeverEarlyCloseToItsDeadline)
{
    ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    const UINT delays[] = {0, 1, 5, 20, 100, 250};
    for (const UINT delay : delays) {
        SCOPED_TRACE(delay);
        Firing firing;
        // The event is set somewhere between the two clock readings. Measuring earliness from the
        // first and lateness from the second keeps the time spent in the call from failing either
        // check.
        const Clock::time_point before = Clock::now();
        const UINT id = timeSetEvent(delay, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&firing), TIME_ONESHOT);
        const Clock::time_point after = Clock::now();
        ASSERT_NE(id, 0u);
        ASSERT_EQ(waitUntilTimerIdle(5000), 1);
        // Time for a second, wrong call to show up before the count is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(firing.calls.load(), 1);
        EXPECT_EQ(firing.timerId.load(), id);
        EXPECT_GE(msBetween(before, firedAt(firing)), delay);   // never early
        // This can be negative, as an event with delay 0 may fire before the second reading is
        // taken.
        const double lateMs = msBetween(after, firedAt(firing)) - delay;
        if (timeAsserted) {
            EXPECT_LT(lateMs, lateToleranceMs);
        }
    }
    ASSERT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

TEST_F(TimerEvents, EventsFireInDeadlineOrderThenSettingOrder)
{
    struct Order {
        std::atomic<int> next{0};
        std::array<std::atomic<int>, 5> slot{};
    };
    // Static, because the callback is a plain function pointer: the lambda can capture nothing and
    // reaches only objects of static storage.
    static Order order;
    struct Mark {
        int value;
    };
    static const std::array<Mark, 5> marks{{{0}, {1}, {2}, {3}, {4}}};
    // Each call takes the next free slot and writes the index of its event there, so the slots
    // read from 0 upwards give the order of firing.
    const auto mark = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        order.slot[static_cast<std::size_t>(order.next.fetch_add(1))].store(reinterpret_cast<const Mark*>(user)->value);
    };
    // delays 40, 10, 25, 25, 5: expected order by deadline, ties in setting order
    const UINT delays[] = {40, 10, 25, 25, 5};
    for (std::size_t i = 0; i < 5; i++)
        ASSERT_NE(timeSetEvent(delays[i], 0, mark, reinterpret_cast<DWORD_PTR>(&marks[i]), TIME_ONESHOT), 0u);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    ASSERT_EQ(order.next.load(), 5);
    // Event 4 is due at 5 ms, event 1 at 10, events 2 and 3 both at 25, and event 0 at 40.
    const int expected[] = {4, 1, 2, 3, 0};
    for (std::size_t i = 0; i < 5; i++) EXPECT_EQ(order.slot[i].load(), expected[i]) << "at " << i;
}

// Counts the callbacks running at the same moment and keeps the highest count seen; a highest
// count of 1 means that no two overlapped.
struct Overlap {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
};

void holdForTwoMilliseconds(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* overlap = reinterpret_cast<Overlap*>(user);
    const int now = overlap->inside.fetch_add(1) + 1;
    int most = overlap->most.load();
    // Raises the maximum without a lock. A failed exchange reloads most, so the loop ends once
    // this value, or a larger one from another thread, is in place.
    while (now > most && !overlap->most.compare_exchange_weak(most, now)) {}
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    overlap->inside.fetch_sub(1);
    overlap->calls.fetch_add(1);
}

TEST_F(TimerEvents, CallbacksNeverOverlap)
{
    Overlap overlap;
    constexpr int count = 20;
    // Delays of 0, 1 and 2 ms against callbacks that hold for 2 ms make events fall due while
    // another callback is still running.
    for (int i = 0; i < count; i++)
        ASSERT_NE(timeSetEvent(static_cast<UINT>(i % 3), 0, holdForTwoMilliseconds,
                               reinterpret_cast<DWORD_PTR>(&overlap), TIME_ONESHOT), 0u);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    EXPECT_EQ(overlap.calls.load(), count);
    EXPECT_EQ(overlap.most.load(), 1);
}

// A chain as the playback builds it: each callback sets the next event.
struct Chain {
    std::atomic<int> links{0};
    int wanted = 0;
    UINT delay = 0;
    // One slot for each link, so wanted must not exceed 16.
    std::array<std::atomic<Clock::rep>, 16> setAt{};
    std::array<std::atomic<Clock::rep>, 16> firedAt{};
    // A default id stands for no thread, which lets the first callback recognise that it is the
    // first.
    std::atomic<std::thread::id> thread{};
    std::atomic<bool> oneThread{true};
    std::atomic<bool> setFailed{false};
};

// Records its own link, then sets the next event with the same user value until the wanted number
// has run. The index comes from links, which only these callbacks advance.
void chainLink(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* chain = reinterpret_cast<Chain*>(user);
    const auto link = static_cast<std::size_t>(chain->links.load());
    chain->firedAt[link].store(Clock::now().time_since_epoch().count());
    std::thread::id expected{};
    // The first link stores its thread id. For later ones the exchange fails and puts the stored
    // id into expected, which is then compared with the current thread.
    if (!chain->thread.compare_exchange_strong(expected, std::this_thread::get_id()) &&
        expected != std::this_thread::get_id())
        chain->oneThread.store(false);
    // Counted before the next event is set, since that event's callback takes its slot from this
    // number.
    chain->links.fetch_add(1);
    if (static_cast<int>(link) + 1 >= chain->wanted) return;
    // Stamped before the call, so the measured interval is never shorter than the real one and can
    // be held to the full delay.
    chain->setAt[link + 1].store(Clock::now().time_since_epoch().count());
    if (timeSetEvent(chain->delay, 0, chainLink, user, TIME_ONESHOT) == 0) chain->setFailed.store(true);
}

TEST_F(TimerEvents, EventsSetFromInsideACallbackChain)
{
    ASSERT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    Chain chain;
    chain.wanted = 12;
    chain.delay = 10;
    chain.setAt[0].store(Clock::now().time_since_epoch().count());
    ASSERT_NE(timeSetEvent(chain.delay, 5, chainLink, reinterpret_cast<DWORD_PTR>(&chain), TIME_ONESHOT), 0u);
    // One wait covers the whole chain, as each link sets the next event before its own callback
    // returns.
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    ASSERT_EQ(chain.links.load(), chain.wanted);
    EXPECT_FALSE(chain.setFailed.load());
    EXPECT_TRUE(chain.oneThread.load());
    // The callbacks come from the timer's thread, not from the thread that set the first event.
    EXPECT_NE(chain.thread.load(), std::this_thread::get_id());
    double worst = 0;
    for (int link = 0; link < chain.wanted; link++) {
        const auto at = [](const std::atomic<Clock::rep>& word) {
            return Clock::time_point(Clock::duration(word.load()));
        };
        const double elapsed = msBetween(at(chain.setAt[static_cast<std::size_t>(link)]),
                                         at(chain.firedAt[static_cast<std::size_t>(link)]));
        EXPECT_GE(elapsed, chain.delay) << "link " << link;
        worst = std::max(worst, elapsed - chain.delay);
    }
    if (timeAsserted) {
        EXPECT_LT(worst, lateToleranceMs);
    }
    ASSERT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
}

TEST_F(TimerEvents, KillBeforeFiringPreventsTheCall)
{
    Firing firing;
    const UINT id = timeSetEvent(40, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&firing), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);   // nothing left to cancel
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    // Sleeps well past the 40 ms deadline, so an event that survived its kill would have fired by
    // the time the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(firing.calls.load(), 0);
}

// An id is good for a kill only while its event is pending; once the callback has run, the kill
// reports an error instead of success.
TEST_F(TimerEvents, KillOfAFiredEventIsRefused)
{
    Firing firing;
    const UINT id = timeSetEvent(1, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&firing), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    EXPECT_EQ(firing.calls.load(), 1);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

// The callback blocks until the test thread lets it go, as a callback that
// waits for the user-interface thread does. Killing its event from the test
// thread at that moment must return at once, not wait for the callback.
struct Blocked {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
    std::atomic<UINT> ownId{0};
    // Both results start as the opposite of what the test expects, so a callback that never stored
    // them could not pass.
    std::atomic<MMRESULT> killOwn{TIMERR_NOERROR};
    std::atomic<MMRESULT> killOther{MMSYSERR_INVALPARAM};
    std::atomic<UINT> otherId{0};
};

// Runs on the timer thread and tries both kills from there: its own event, which is no longer
// pending, and another that still is.
void blockUntilReleased(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* blocked = reinterpret_cast<Blocked*>(user);
    blocked->ownId.store(timerId);
    blocked->killOwn.store(timeKillEvent(timerId));
    blocked->killOther.store(timeKillEvent(blocked->otherId.load()));
    // Set after both results are stored, because the test thread goes on as soon as it sees this
    // flag.
    blocked->entered.store(true);
    while (!blocked->released.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

TEST_F(TimerEvents, KillNeverWaitsForARunningCallback)
{
    Blocked blocked;
    Firing other;
    // The other event's id has to be stored before the blocking event is set, as that callback
    // reads it. Its 60 ms leave the 1 ms event time to run first and kill it.
    blocked.otherId.store(timeSetEvent(60, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&other), TIME_ONESHOT));
    ASSERT_NE(blocked.otherId.load(), 0u);
    const UINT id = timeSetEvent(1, 0, blockUntilReleased, reinterpret_cast<DWORD_PTR>(&blocked), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    while (!blocked.entered.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);   // running: no longer pending
    if (timeAsserted) {
        EXPECT_LT(msBetween(before, Clock::now()), 50.0);
    }
    EXPECT_EQ(waitUntilTimerIdle(20), 0);                // the callback still runs
    // The wait below can succeed only after this release, and both locals must stay alive until
    // the callback has returned.
    blocked.released.store(true);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    EXPECT_EQ(blocked.ownId.load(), id);
    EXPECT_EQ(blocked.killOwn.load(), MMSYSERR_INVALPARAM);   // from inside its own callback
    EXPECT_EQ(blocked.killOther.load(), TIMERR_NOERROR);      // another event, from the timer thread
    EXPECT_EQ(other.calls.load(), 0);
}

// A kill or a new, earlier event arriving within the last milliseconds
// before a deadline, while the timer thread is about to wake for it, must
// still be seen: the killed event never fires and the earlier one fires
// first, neither of them early.
TEST_F(TimerEvents, KillCloseToTheDeadlinePreventsTheCall)
{
    // The kills move ever closer to the deadline, the last one 0.4 ms before it.
    const double killAtMs[] = {16.0, 18.0, 19.0, 19.6};   // of a 20 ms event
    for (const double at : killAtMs) {
        SCOPED_TRACE(at);
        Firing firing;
        const Clock::time_point set = Clock::now();
        const UINT id = timeSetEvent(20, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&firing), TIME_ONESHOT);
        ASSERT_NE(id, 0u);
        std::this_thread::sleep_until(set + std::chrono::microseconds(static_cast<int>(at * 1000)));
        // Whether the kill came in time is taken from its result, not from the clock: success
        // demands no call at all, and a refusal demands exactly one.
        const MMRESULT killed = timeKillEvent(id);
        ASSERT_EQ(waitUntilTimerIdle(5000), 1);
        // Leaves time for a call made in spite of a successful kill to be counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A sleep that overslept past the deadline finds the event fired.
        EXPECT_EQ(firing.calls.load(), killed == TIMERR_NOERROR ? 0 : 1);
    }
}

TEST_F(TimerEvents, EarlierEventSetCloseToADeadlineFiresFirst)
{
    Firing later;
    Firing earlier;
    const Clock::time_point laterSet = Clock::now();
    ASSERT_NE(timeSetEvent(30, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&later), TIME_ONESHOT), 0u);
    // Wakes 1 ms before the first event is due. The second event, with delay 0, is then due at
    // about 29 ms and has to overtake the one the timer thread is already waiting for.
    std::this_thread::sleep_until(laterSet + std::chrono::microseconds(29000));
    const Clock::time_point earlierSet = Clock::now();
    ASSERT_NE(timeSetEvent(0, 0, recordFiring, reinterpret_cast<DWORD_PTR>(&earlier), TIME_ONESHOT), 0u);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    ASSERT_EQ(later.calls.load(), 1);
    ASSERT_EQ(earlier.calls.load(), 1);
    EXPECT_GE(msBetween(laterSet, firedAt(later)), 30.0);   // never early
    EXPECT_GE(msBetween(earlierSet, firedAt(earlier)), 0.0);
    // Unless the sleep overslept the later deadline, the earlier event goes first.
    if (msBetween(laterSet, earlierSet) < 30.0) {
        EXPECT_LE(firedAt(earlier), firedAt(later));
    }
}

// A refused request returns 0 and queues nothing. Delay and resolution share the upper limit of
// 1000000 that the caps report, and only one-shot events are accepted.
TEST_F(TimerEvents, RefusedArguments)
{
    Firing firing;
    const auto user = reinterpret_cast<DWORD_PTR>(&firing);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 0, recordFiring, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 1000001, recordFiring, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, recordFiring, user, TIME_PERIODIC), 0u);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    EXPECT_EQ(firing.calls.load(), 0);
}

TEST_F(TimerEvents, InjectedFaultFailsTheNthCallOnly)
{
    Firing firing;
    const auto user = reinterpret_cast<DWORD_PTR>(&firing);
    // Calls are counted from this point: the first goes through, the second returns 0, and the
    // third works again without disarming anything.
    failNthTimeSetEvent(2);
    const UINT first = timeSetEvent(1, 0, recordFiring, user, TIME_ONESHOT);
    const UINT second = timeSetEvent(1, 0, recordFiring, user, TIME_ONESHOT);
    const UINT third = timeSetEvent(1, 0, recordFiring, user, TIME_ONESHOT);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_NE(third, 0u);
    EXPECT_NE(first, third);
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    // Both accepted events share one Firing, so their calls add up to 2, and the refused one adds
    // nothing.
    EXPECT_EQ(firing.calls.load(), 2);
}

} // namespace
