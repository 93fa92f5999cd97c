// The arithmetic of the chain: the timer period from the device's range, the
// first delay, and ticks to whole milliseconds at a tempo.
#include <gtest/gtest.h>

#include <cmath>

#include "sequencer/sequencer_testing.h"

TEST(TimerPeriod, FloorOfFiveWithinTheDevicesRange)
{
    struct {
        UINT periodMin;
        UINT periodMax;
        UINT period;
        UINT firstDelay;
    } cases[] = {
        {1, 100, 5, 1000},          // the floor of 5
        {10, 100, 10, 1000},        // the device's minimum is larger
        {1, 3, 3, 1000},            // the device's maximum wins over the floor
        {5, 5, 5, 1000},
        {2000, 1000000, 2000, 2000},   // a first event no sooner than one period
        {1000, 1000000, 1000, 1000},
        {1001, 1000000, 1001, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.periodMin << ".." << c.periodMax);
        const UINT period = timerPeriodFor(TIMECAPS{c.periodMin, c.periodMax});
        EXPECT_EQ(period, c.period);
        EXPECT_EQ(firstEventDelay(period), c.firstDelay);
    }
}

TEST(TickTime, DistancesAtTheSettingsTempos)
{
    struct {
        std::int32_t tempo;
        std::uint32_t ticks;
        UINT ms;
    } cases[] = {
        {100, 384, 600}, {120, 384, 500}, {150, 384, 400}, {200, 384, 300},
        {160, 192, 187},   // 187.5 truncated
        {160, 384, 375}, {80, 192, 375}, {30, 768, 4000}, {200, 192, 150},
        {100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << ", " << c.ticks << " ticks");
        EXPECT_EQ(delayForTicks(c.ticks, millisecondsPerTick(c.tempo)), c.ms);
    }
}

// Over every tempo a user can reach and every distance of a piece (multiples
// of an eighth up to a whole measure), the delay is the truncated product.
TEST(TickTime, TruncatesTheExactProductEverywhere)
{
    for (std::int32_t tempo = 1; tempo <= 400; ++tempo) {
        const double msPerTick = millisecondsPerTick(tempo);
        EXPECT_DOUBLE_EQ(msPerTick, 60000.0 / (tempo * 384));
        for (std::uint32_t ticks = 192; ticks <= 1536; ticks += 192) {
            EXPECT_EQ(delayForTicks(ticks, msPerTick), static_cast<UINT>(std::trunc(ticks * msPerTick)))
                << "tempo " << tempo << ", " << ticks << " ticks";
        }
    }
}

// Tempos the Settings never give must not make the conversion undefined: no
// tempo (a division by zero) waits as long as a delay can, a negative one not
// at all.
TEST(TickTime, OutOfRangeTemposSaturate)
{
    EXPECT_EQ(delayForTicks(384, millisecondsPerTick(0)), 0xFFFFFFFFu);
    EXPECT_EQ(delayForTicks(384, millisecondsPerTick(-100)), 0u);
    EXPECT_EQ(delayForTicks(0xFFFFFFFFu, millisecondsPerTick(1)), 0xFFFFFFFFu);
}
