/*
 * Tests how buildPlaybackList merges event lists 0 and 4 into the single ring playbackList. A test
 * fills the composition's tracks from a seed, calls buildEventLists, then buildPlaybackList, and
 * compares a walk of the ring with expectedMerge, which serves as the reference. The lists are
 * globals shared by the tests, so the fixture resets them before and after each one. Repeated
 * builds, empty input, failing allocations and a damaged event are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "platform/ui/ui_testing.h"
#include "sequencer/sequencer.h"
#include "tests/support/allocation_control.inc"
#include "tests/support/event_list_walk.h"
#include "tests/support/modal_answer.h"

namespace {

using Events = std::vector<WalkedEvent>;

class PlaybackList : public testing::Test {
protected:
    void SetUp() override { resetEventLists(); }
    void TearDown() override { resetEventLists(); }
};

TEST_F(PlaybackList, HoldsEveryEventOfListsZeroAndFourOnceInTimeOrder)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        fillRandomTracks(seed);
        buildEventLists();
        EXPECT_EQ(buildPlaybackList(), 1);
        ASSERT_EQ(ringFault(playbackList), "");
        const Events played = walkEvents(playbackList);
        const Events expected = expectedMerge({0, 4});
        // The count is checked against the source lists themselves, independently of
        // expectedMerge, and it also keeps the index into expected in range below.
        ASSERT_EQ(played.size(), walkEvents(eventLists[0]).size() + walkEvents(eventLists[4]).size());
        for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(describe(played[i]), describe(expected[i])) << i;
    }
}

TEST_F(PlaybackList, BeginsWithTheMelodysProgramChangeAndFirstNote)
{
    fillRandomTracks(4);
    // Overwrites the random first note, so the expected pitch 72 and velocity 127 do not depend on
    // the seed.
    composition.tracks[0].notes[0] = {72, 384, 127, 0};
    buildEventLists();
    buildPlaybackList();
    const Events played = walkEvents(playbackList);
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(describe(played[0]), describe({0, 0, ProgramChange, 0, 73, -1}));
    EXPECT_EQ(describe(played[1]), describe({0, 0, Note, 0, 72, 127}));
    EXPECT_EQ(played[2].channel, 1);
    EXPECT_EQ(played[2].kind, ProgramChange);
}

TEST_F(PlaybackList, PlayingTwiceBuildsIdenticalLists)
{
    fillRandomTracks(6);
    buildEventLists();
    buildPlaybackList();
    const Events first = walkEvents(playbackList);
    // Counted after the first build, so a rebuild that kept the old nodes would show as a higher
    // number.
    const long live = allocationControl.live;
    buildPlaybackList();
    EXPECT_EQ(walkEvents(playbackList), first);
    EXPECT_EQ(allocationControl.live, live);  // the old copies were released
}

TEST_F(PlaybackList, WithNothingComposedIsEmpty)
{
    // Even with nothing to merge the build returns 1; emptiness shows only in the ring, whose
    // first event is already its end.
    EXPECT_EQ(buildPlaybackList(), 1);
    EXPECT_TRUE(atEnd(playbackList, firstEvent(playbackList)));
}

TEST_F(PlaybackList, OutOfMemoryIsCompleteOrEmpty)
{
    fillRandomTracks(8);
    buildEventLists();
    const Events expected = expectedMerge({0, 4});
    bool sawEmpty = false;
    // Moves the point of failure through the build in steps of 5: with 100 expected events the
    // budgets are 0, 5, 10 and so on up to 200 allocations.
    for (long succeeding = 0; succeeding <= 2 * static_cast<long>(expected.size()); succeeding += 5) {
        SCOPED_TRACE(succeeding);
        {
            // The inner scope ends the forced failures before the ring is checked and walked.
            NothrowFailureAfter failing(succeeding);
            EXPECT_EQ(buildPlaybackList(), 1);
        }
        ASSERT_EQ(ringFault(playbackList), "");
        const Events played = walkEvents(playbackList);
        sawEmpty = sawEmpty || played.empty();
        EXPECT_TRUE(played.empty() || played == expected);
    }
    // Proves that some budget really made the build fail; otherwise the loop could pass on
    // complete lists alone.
    EXPECT_TRUE(sawEmpty);
    // With memory available again, a build after the failures must give the full list.
    buildPlaybackList();
    EXPECT_EQ(walkEvents(playbackList), expected);
}

// The report is not fatal: the box is answered, the damaged event is left
// out and the events after it keep their times.
TEST_F(PlaybackList, BadEventTypeIsReportedAndLeftOut)
{
    ASSERT_TRUE(startQtApplication());
    fillRandomTracks(9);
    composition.tracks[0].notes[0] = {72, 384, 127, 0};
    composition.tracks[0].notes[1] = {74, 384, 127, 0};
    buildEventLists();
    // Taken before the damage, so it still holds the event that is about to be spoiled.
    const Events whole = expectedMerge({0, 4});
    EventNode* damaged = firstEvent(eventLists[0])->next->next;  // the note-off of 72, at 384
    ASSERT_EQ(damaged->data[0], 72);
    ASSERT_EQ(damaged->data[1], 0);
    damaged->kind = 5;
    // Leave the damaged event out of the expectation, its distance passing on.
    Events kept;
    std::int64_t previous = 0;
    for (const WalkedEvent& event : whole) {
        // Picks the event by content, not by time, so pitch 72 must end only once on channel 0
        // with this seed; a second match would make kept shorter than the played list.
        if (event.channel == 0 && event.kind == Note && event.byte0 == 72 && event.byte1 == 0) continue;
        WalkedEvent copy = event;
        // Distances are recomputed from absolute times. If the last kept event is at 0 and the
        // next at 384, its delta becomes 384, where after the note-off it was 0.
        copy.delta = static_cast<std::uint32_t>(copy.time - previous);
        previous = copy.time;
        kept.push_back(copy);
    }

    // Arranged before the build, because the modal box appears inside that call and waits there
    // for an answer.
    pressOkOnNextMessageBox();
    testing::internal::CaptureStderr();
    EXPECT_EQ(buildPlaybackList(), 1);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("ERROR: bad event type"), std::string::npos) << reported;
    const Events played = walkEvents(playbackList);
    ASSERT_EQ(played.size(), kept.size());
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(describe(played[i]), describe(kept[i])) << i;
    damaged->kind = Note;
}

}  // namespace
