/*
 * Checks the event lists, rings of nodes that each hold a distance from the event before and the
 * bytes of a note or program change. Events are appended one by one or from a track's notes, rests
 * are carried over into the next note's distance, and lists flagged for it are merged into one.
 * The tests flatten a list with walkEvents and compare it with sequences written out by hand or
 * worked out by expectedMerge. Most work on the global lists and the global composition, so the
 * fixture resets the lists around each test. The last ones let memory run out and check that what
 * is left is still whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compose/compose.h"
#include "core/core.h"
#include "sequencer/sequencer.h"
#include "tests/support/allocation_control.inc"
#include "tests/support/event_list_walk.h"
#include "tests/support/unexpected_box.h"

namespace {

using Events = std::vector<WalkedEvent>;

// An expected event states both its distance from the event before and its time from the start of
// the list, so in a row of them each time is the sum of the distances so far. A program change has
// one data byte; -1 fills the place of the second.
WalkedEvent pc(std::uint32_t delta, std::int64_t time, int channel, int program)
{
    return {delta, time, ProgramChange, channel, program, -1};
}

WalkedEvent on(std::uint32_t delta, std::int64_t time, int channel, int key, int velocity)
{
    return {delta, time, Note, channel, key, velocity};
}

// A note-off is a Note with velocity 0, not a kind of its own, so the velocity alone tells it from
// a note-on.
WalkedEvent off(std::uint32_t delta, std::int64_t time, int channel, int key)
{
    return {delta, time, Note, channel, key, 0};
}

// The sizes are asserted because the loop indexes both lists by the expected size. That assertion
// leaves this helper only; the calling test goes on. Events are compared by their descriptions, so
// a mismatch shows readable text.
void expectEvents(EventList& list, const Events& expected)
{
    EXPECT_EQ(ringFault(list), "");
    const Events actual = walkEvents(list);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(describe(actual[i]), describe(expected[i]));
    }
}

// Every test leaves the global lists empty behind it.
class EventLists : public testing::Test {
protected:
    // Resetting beforehand as well keeps a test independent of whatever used the global lists
    // earlier in the same program.
    void SetUp() override { resetEventLists(); }
    void TearDown() override { resetEventLists(); }
};

// A list that is only value-initialised, with no set-up call, must already read as empty and
// accept a clear.
TEST_F(EventLists, NeverUsedListIsEmpty)
{
    EventList list{};
    EXPECT_TRUE(atEnd(list, firstEvent(list)));
    EXPECT_EQ(clearEventList(list), 1);
    EXPECT_EQ(ringFault(list), "");
}

TEST_F(EventLists, AppendsAddAtTheTailWithTheirBytes)
{
    EventList list{};
    EventNode* change = appendProgramChange(list, 3, 73);
    EventNode* note = appendNoteEvent(384, 3, list, 60, 127);
    ASSERT_NE(change, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(firstEvent(list), change);
    // The head closes the ring, so its prev link is the last event.
    EXPECT_EQ(list.head.prev, note);
    EXPECT_EQ(note->workDelta, 384u);
    expectEvents(list, {pc(0, 0, 3, 73), on(384, 384, 3, 60, 127)});
    clearEventList(list);
    EXPECT_TRUE(atEnd(list, firstEvent(list)));
    // Time starts anew after a clear: the event stands at 5, not at 384 + 5.
    ASSERT_NE(appendNoteEvent(5, 0, list, 61, 1), nullptr);
    expectEvents(list, {on(5, 5, 0, 61, 1)});
    // The list is local, out of reach of the fixture's reset, so the test empties it itself.
    clearEventList(list);
}

// A track's notes as the accompaniment writes them (velocity 96).
struct TrackCase {
    const char* name;
    // Each note is given as pitch, duration, velocity and a flag; pitch 0 is a rest. The flag, set
    // in one case below, leaves no trace in the events.
    std::vector<ScoreNote> notes;
    Events expected;
};

// A rest makes no event; its length waits and is added to the distance of the next note-on. Rests
// of 384 and 192 put the note-on at 576, and a note of 192 ends at 768. Rests after the last note
// have no note-on to go to, so they leave nothing in the list.
TEST_F(EventLists, TrackBecomesProgramChangeThenTimedNotes)
{
    const TrackCase cases[] = {
        {"no notes", {}, {pc(0, 0, 1, 24)}},
        {"rests only", {{0, 384, 96, 0}, {0, 768, 96, 0}}, {pc(0, 0, 1, 24)}},
        {"quarter rest, quarter note",
         {{0, 384, 96, 0}, {62, 384, 96, 0}},
         {pc(0, 0, 1, 24), on(384, 384, 1, 62, 96), off(384, 768, 1, 62)}},
        {"rests of 384 and 192 before a note",
         {{0, 384, 96, 0}, {0, 192, 96, 0}, {64, 192, 96, 0}},
         {pc(0, 0, 1, 24), on(576, 576, 1, 64, 96), off(192, 768, 1, 64)}},
        {"two notes in a row",
         {{60, 768, 96, 0}, {67, 384, 96, 1}},
         {pc(0, 0, 1, 24), on(0, 0, 1, 60, 96), off(768, 768, 1, 60), on(0, 768, 1, 67, 96),
          off(384, 1152, 1, 67)}},
        {"trailing rests",
         {{60, 384, 96, 0}, {0, 384, 96, 0}, {0, 768, 96, 0}},
         {pc(0, 0, 1, 24), on(0, 0, 1, 60, 96), off(384, 384, 1, 60)}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList list{};
        ASSERT_NE(appendProgramChange(list, 1, 24), nullptr);
        // The program change comes from the test; appendTrack adds the notes alone, and returns 1
        // even when there are none.
        EXPECT_EQ(appendTrack(1, list, c.notes.data(), static_cast<std::int32_t>(c.notes.size())), 1);
        expectEvents(list, c.expected);
        clearEventList(list);
    }
}

// Two quarter notes of the flute (C, then D) and a half note of the piano
// (the C below), each in eventLists[index], flagged for the merge.
void fillFluteQuarters(int index)
{
    // The distances 0, 384, 0, 384 put the first note at 0 to 384 and the second at 384 to 768, so
    // one ends at the instant the other starts.
    EventList& a = eventLists[index];
    appendProgramChange(a, 0, 73);
    appendNoteEvent(0, 0, a, 60, 127);
    appendNoteEvent(384, 0, a, 60, 0);
    appendNoteEvent(0, 0, a, 62, 127);
    appendNoteEvent(384, 0, a, 62, 0);
    a.mergeFlag = 1;
}

void fillPianoHalfNote(int index)
{
    EventList& b = eventLists[index];
    appendProgramChange(b, 1, 0);
    appendNoteEvent(0, 1, b, 48, 96);
    appendNoteEvent(768, 1, b, 48, 0);
    b.mergeFlag = 1;
}

// Distances are worked out afresh in the merged list: the half note's end is 768 after its start
// in its own list, but follows the flute's last note-off at 768 with distance 0. The sources are
// walked before and after because the merge must copy events, not move them.
TEST_F(EventLists, MergeOfTwoQuartersOverAHalfNote)
{
    fillFluteQuarters(1);
    fillPianoHalfNote(2);
    const Events sourceA = walkEvents(eventLists[1]);
    const Events sourceB = walkEvents(eventLists[2]);
    mergeEventLists(eventLists[4]);
    expectEvents(eventLists[4], {pc(0, 0, 0, 73), on(0, 0, 0, 60, 127), pc(0, 0, 1, 0), on(0, 0, 1, 48, 96),
                                 off(384, 384, 0, 60), on(0, 384, 0, 62, 127), off(384, 768, 0, 62),
                                 off(0, 768, 1, 48)});
    EXPECT_EQ(walkEvents(eventLists[1]), sourceA);
    EXPECT_EQ(walkEvents(eventLists[2]), sourceB);
}

// With the piano in the lower list its events now lead at equal times, the reverse of the test
// above. At 768 its note-off therefore carries the 384 since the previous instant, and the flute's
// follows at 0.
TEST_F(EventLists, MergeTieFollowsListIndexNotInsertionOrder)
{
    fillPianoHalfNote(3);
    fillFluteQuarters(9);
    mergeEventLists(eventLists[4]);
    const Events merged = walkEvents(eventLists[4]);
    ASSERT_EQ(merged.size(), 8u);
    EXPECT_EQ(describe(merged[0]), describe(pc(0, 0, 1, 0)));          // list 3 first at 0
    EXPECT_EQ(describe(merged[6]), describe(off(384, 768, 1, 48)));    // and first at 768
    EXPECT_EQ(describe(merged[7]), describe(off(0, 768, 0, 62)));
}

// The voices share channel 1: where voice 3 ends a key at the instant voice
// 1 starts it, list-index order would put the note-off after the note-on and
// silence voice 1's new note at once.
TEST_F(EventLists, MergeKeepsANoteThatStartsWhereAnotherVoiceEndsIt)
{
    EventList& voice1 = eventLists[1];
    appendNoteEvent(0, 1, voice1, 48, 96);
    appendNoteEvent(384, 1, voice1, 48, 0);
    appendNoteEvent(0, 1, voice1, 55, 96);
    appendNoteEvent(384, 1, voice1, 55, 0);
    EventList& voice3 = eventLists[3];
    appendNoteEvent(0, 1, voice3, 55, 96);
    appendNoteEvent(384, 1, voice3, 55, 0);
    appendNoteEvent(0, 1, voice3, 62, 96);
    appendNoteEvent(384, 1, voice3, 62, 0);
    voice1.mergeFlag = 1;
    voice3.mergeFlag = 1;
    mergeEventLists(eventLists[4]);
    // At 384 plain index order would give off 48, on 55, off 55, on 62. Voice 3's note-off of 55
    // has to move ahead of voice 1's note-on of 55; the others keep their order.
    expectEvents(eventLists[4], {on(0, 0, 1, 48, 96), on(0, 0, 1, 55, 96), off(384, 384, 1, 48), off(0, 384, 1, 55),
                                 on(0, 384, 1, 55, 96), on(0, 384, 1, 62, 96), off(384, 768, 1, 55),
                                 off(0, 768, 1, 62)});
}

// The same when the new note opens the instant (after a rest): the note-off
// takes over the instant's distance.
TEST_F(EventLists, MergeMovesANoteOffAheadOfTheInstantsFirstEvent)
{
    EventList& voice1 = eventLists[1];
    appendNoteEvent(384, 1, voice1, 55, 96);
    appendNoteEvent(384, 1, voice1, 55, 0);
    EventList& voice2 = eventLists[2];
    appendNoteEvent(0, 1, voice2, 55, 96);
    appendNoteEvent(384, 1, voice2, 55, 0);
    voice1.mergeFlag = 1;
    voice2.mergeFlag = 1;
    mergeEventLists(eventLists[4]);
    // At 384 voice 1's note-on comes first by index and holds the distance 384. The note-off moved
    // ahead must take that 384 and leave 0 to the note-on; with its own 0 it would fall at time 0
    // and end the first note as it starts.
    expectEvents(eventLists[4], {on(0, 0, 1, 55, 96), off(384, 384, 1, 55), on(0, 384, 1, 55, 96), off(384, 768, 1, 55)});
}

TEST_F(EventLists, MergeOfOneListReproducesIt)
{
    fillFluteQuarters(7);
    mergeEventLists(eventLists[4]);
    EXPECT_EQ(walkEvents(eventLists[4]), walkEvents(eventLists[7]));
}

// List 1 still holds events, but without its flag the merge passes over it. The destination is
// emptied all the same.
TEST_F(EventLists, MergeWithNoListSelectedLeavesDestinationEmpty)
{
    fillFluteQuarters(1);
    eventLists[1].mergeFlag = 0;
    appendNoteEvent(10, 0, eventLists[4], 70, 1);  // an old content, to be emptied
    mergeEventLists(eventLists[4]);
    EXPECT_TRUE(atEnd(eventLists[4], firstEvent(eventLists[4])));
    EXPECT_EQ(ringFault(eventLists[4]), "");
}

TEST_F(EventLists, MergeLeavesOutAnUnknownKindAndKeepsLaterTimes)
{
    fillFluteQuarters(1);
    // The note-off of 60 at 384 opens its instant; left out, its distance
    // passes to the note-on of 62 at the same instant.
    firstEvent(eventLists[1])->next->next->kind = 7;
    mergeEventLists(eventLists[4]);
    // Were the distance lost with the event, the note-on of 62 would fall at 0 and its note-off at
    // 384.
    expectEvents(eventLists[4],
                 {pc(0, 0, 0, 73), on(0, 0, 0, 60, 127), on(384, 384, 0, 62, 127), off(384, 768, 0, 62)});
    // The merge copies, so the altered node is still in list 1; its kind is put back before the
    // fixture's reset.
    firstEvent(eventLists[1])->next->next->kind = Note;
}

TEST_F(EventLists, BuildFillsAndFlagsListsZeroToFour)
{
    fillRandomTracks(1);
    buildEventLists();
    for (int t = 0; t < eventListCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(ringFault(eventLists[t]), "");
        // The three voices are the merge's sources. List 4 then holds their events, so the play
        // flags go to it and to list 0, not to the voices again.
        EXPECT_EQ(eventLists[t].mergeFlag, t >= 1 && t <= 3 ? 1 : 0);
        EXPECT_EQ(eventLists[t].playFlag, t == 0 || t == 4 ? 1 : 0);
        const Events events = walkEvents(eventLists[t]);
        if (t > 4) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_FALSE(events.empty());
        const int channel = t == 0 ? 0 : 1;
        for (const WalkedEvent& e : events) EXPECT_EQ(e.channel, channel);
        EXPECT_EQ(pairingFault(events), "");
        // List 4 is a merge of three tracks; its opening is checked after the loop.
        if (t == 4) continue;
        EXPECT_EQ(describe(events[0]), describe(pc(0, 0, channel, t == 0 ? 73 : 24)));
        std::int64_t end = 0;
        for (std::int32_t i = 0; i < composition.tracks[t].noteCount; ++i) {
            end += composition.tracks[t].notes[i].duration;
        }
        // The sum counts rests too, and trailing rests make no event, so the last event may come
        // before the end. A note of 384 followed by rests of 384 and 768 ends at 384 of 1536.
        EXPECT_LE(events.back().time, end);
    }
    // List 4 opens with one program change from each voice, all at time 0.
    const Events merged = walkEvents(eventLists[4]);
    // The changes are counted, not looked for in the first three places: a voice's note that
    // starts at 0 comes before the next voice's program change.
    const auto changes = std::count_if(merged.begin(), merged.end(), [](const WalkedEvent& e) {
        return e.kind == ProgramChange && e.time == 0 && e.channel == 1 && e.byte0 == 24;
    });
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(merged[0].kind, ProgramChange);
}

TEST_F(EventLists, ListFourIsTheTimeOrderedMergeOfTheVoices)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        fillRandomTracks(seed);
        buildEventLists();
        const Events expected = expectedMerge({1, 2, 3});
        const Events merged = walkEvents(eventLists[4]);
        ASSERT_EQ(merged.size(), expected.size());
        // The first difference ends the test, since one misplaced event would make those after it
        // differ as well.
        for (std::size_t i = 0; i < merged.size(); ++i) ASSERT_EQ(describe(merged[i]), describe(expected[i])) << i;
    }
}

TEST_F(EventLists, BuildingTwiceGivesIdenticalLists)
{
    // The rest added below goes just past each track's last note, so the random tracks must leave
    // a free entry.
    fillRandomTracks(5);
    // A trailing rest on every voice: the next build must not carry it.
    for (Track& track : composition.tracks) track.notes[track.noteCount++] = {0, 768, 96, 0};
    buildEventLists();
    std::vector<Events> first;
    for (EventList& list : eventLists) first.push_back(walkEvents(list));
    // This shows the first build did leave a rest waiting. Carried into the second build, it would
    // delay the first note by at least 768.
    EXPECT_NE(eventLists[0].pendingRest, 0);
    buildEventLists();
    for (int t = 0; t < eventListCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(walkEvents(eventLists[t]), first[t]);
    }
}

// A note count outside the track's room is never composed; the build reads
// no further than the track holds, and a negative count reads nothing.
TEST_F(EventLists, BuildReadsNoFurtherThanTheTrackHolds)
{
    fillRandomTracks(11);
    Track& voice = composition.tracks[1];
    // Every entry is a sounding note, so each one read adds exactly two events and the list's size
    // tells how many were read.
    for (ScoreNote& note : voice.notes) note = {60, 192, 96, 0};
    voice.noteCount = trackCapacity + 25;
    composition.tracks[2].noteCount = -3;
    buildEventLists();
    // One program change, then a note-on and a note-off for each entry the track has room for,
    // with none for the 25 beyond.
    EXPECT_EQ(walkEvents(eventLists[1]).size(), 1u + 2u * trackCapacity);
    EXPECT_EQ(walkEvents(eventLists[2]).size(), 1u);
}

TEST_F(EventLists, ResetEmptiesEveryListAndClearsFlags)
{
    fillRandomTracks(2);
    buildEventLists();
    appendNoteEvent(1, 0, playbackList, 60, 1);
    // The count of live allocations must fall, which shows that the events are released and not
    // merely unlinked.
    const long before = allocationControl.live;
    resetEventLists();
    EXPECT_LT(allocationControl.live, before);
    for (EventList& list : eventLists) {
        EXPECT_TRUE(atEnd(list, firstEvent(list)));
        EXPECT_EQ(list.mergeFlag, 0);
        EXPECT_EQ(list.playFlag, 0);
        EXPECT_EQ(list.pendingRest, 0);
    }
    EXPECT_TRUE(atEnd(playbackList, firstEvent(playbackList)));
}

// An event takes two allocations, its node and then its buffer. When the buffer fails, the node
// already made has to be released, and the list must not have been touched yet. Failures continue
// once begun, so the program change fails too.
TEST_F(EventLists, FailedAppendLinksNothingAndLeaksNothing)
{
    EventList list{};
    appendProgramChange(list, 0, 1);
    const Events before = walkEvents(list);
    const long live = allocationControl.live;
    for (long succeeding : {0L, 1L}) {  // the node fails, then its buffer
        SCOPED_TRACE(succeeding);
        NothrowFailureAfter failing(succeeding);
        EXPECT_EQ(appendNoteEvent(10, 0, list, 60, 100), nullptr);
        EXPECT_EQ(appendProgramChange(list, 0, 2), nullptr);
        EXPECT_EQ(allocationControl.live, live);
        EXPECT_EQ(walkEvents(list), before);
        EXPECT_EQ(ringFault(list), "");
    }
    clearEventList(list);
}

// The third allocation is the note-off's node, and its buffer then fails. A note-on left alone
// would never be ended, so it is taken back as well and the note's 384 becomes a waiting rest. The
// next note starts at 384, where it would have started anyway.
TEST_F(EventLists, NoteWithoutRoomForItsNoteOffIsDroppedAndItsTimeKept)
{
    EventList list{};
    const long live = allocationControl.live;
    {
        NothrowFailureAfter failing(3);  // the note-on's node and buffer, one more
        appendScoreNote(0, list, 60, 384, 127);
    }
    EXPECT_EQ(allocationControl.live, live);
    EXPECT_TRUE(atEnd(list, firstEvent(list)));
    EXPECT_EQ(list.pendingRest, 384);
    appendScoreNote(0, list, 62, 384, 127);
    expectEvents(list, {on(384, 384, 0, 62, 127), off(384, 768, 0, 62)});
    clearEventList(list);
}

// Building with memory running out at every point in turn: the build always
// completes, each list stays a whole ring with every note ended, the notes
// that remain keep their times, list 4 is the whole merge or nothing, and
// nothing leaks.
TEST_F(EventLists, MemoryExhaustionAtAnyPointLeavesWellFormedLists)
{
    fillRandomTracks(3);
    buildEventLists();
    std::vector<Events> complete;
    for (EventList& list : eventLists) complete.push_back(walkEvents(list));
    resetEventLists();
    const long live = allocationControl.live;
    long allocations = 0;
    // Two allocations for each event, its node and its buffer.
    for (int t = 0; t <= 4; ++t) allocations += 2 * static_cast<long>(complete[t].size());

    // The odd step makes the first failure fall in turn on a node (after 0, 14, ...) and on a
    // buffer (after 7, 21, ...).
    for (long succeeding = 0; succeeding <= allocations; succeeding += 7) {
        SCOPED_TRACE(succeeding);
        {
            // The scope ends the failures with the build, before the checks and the reset run.
            NothrowFailureAfter failing(succeeding);
            buildEventLists();
        }
        for (int t = 0; t <= 4; ++t) {
            SCOPED_TRACE(t);
            ASSERT_EQ(ringFault(eventLists[t]), "");
            const Events events = walkEvents(eventLists[t]);
            EXPECT_EQ(pairingFault(events), "");
            // Each remaining event stands, at its time, in the complete list.
            for (const WalkedEvent& e : events) {
                // The distance is left out of the comparison: an event after a dropped note has a
                // longer one than in the complete list, though its time is the same.
                const bool present = std::any_of(complete[t].begin(), complete[t].end(), [&](const WalkedEvent& c) {
                    return c.time == e.time && c.kind == e.kind && c.byte0 == e.byte0 && c.byte1 == e.byte1;
                });
                EXPECT_TRUE(present) << describe(e);
            }
        }
        const Events merged = walkEvents(eventLists[4]);
        // The expected merge is taken from the voices as this build left them, perhaps short of
        // notes, not from the complete ones.
        EXPECT_TRUE(merged.empty() || merged == expectedMerge({1, 2, 3}));
        resetEventLists();
        EXPECT_EQ(allocationControl.live, live);
    }
    // Without this the loop would also pass if no allocation had ever failed.
    EXPECT_GT(allocationControl.nothrowFailures, 0);
}

// A whole Compose with memory running out part way: compose completes and
// returns 0, and every list it leaves is well-formed with its notes ended.
TEST_F(EventLists, ComposeCompletesWhenMemoryRunsOut)
{
    // Running out of memory must not make compose put up a message box.
    failOnAnyMessageBox();
    fixSeedSeconds(1'700'000'000);
    ASSERT_EQ(compose(4, 1, 2, 73, 24), 0);
    long allocations = 0;
    for (int t = 0; t <= 4; ++t) allocations += 2 * static_cast<long>(walkEvents(eventLists[t]).size());
    for (long succeeding : {0L, 1L, allocations / 3, allocations / 2, allocations - 1}) {
        SCOPED_TRACE(succeeding);
        // The same seed gives the same piece, so the allocation counts taken from the undisturbed
        // run still fit this one.
        fixSeedSeconds(1'700'000'000);
        {
            NothrowFailureAfter failing(succeeding);
            EXPECT_EQ(compose(4, 1, 2, 73, 24), 0);
        }
        // The composition keeps its notes even when there was no memory for their events.
        EXPECT_GT(composition.tracks[0].noteCount, 0);
        for (int t = 0; t < eventListCount; ++t) {
            SCOPED_TRACE(t);
            ASSERT_EQ(ringFault(eventLists[t]), "");
            EXPECT_EQ(pairingFault(walkEvents(eventLists[t])), "");
        }
        // The play flags are set however little the lists hold, even when the very first
        // allocation fails.
        EXPECT_EQ(eventLists[0].playFlag, 1);
        EXPECT_EQ(eventLists[4].playFlag, 1);
    }
    // The fixture resets only the lists, so the fixed seed is undone here.
    useClockForSeed();
}

}  // namespace
