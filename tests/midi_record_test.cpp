// The recorder backend ("record:FILE.mid") through the MIDI mapper: the file
// is a valid Standard MIDI File holding exactly the messages sent, at the
// steady-clock times they were sent; closing ends the sounding notes; the
// program's end closes a device left open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/timers/timers_testing.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/smf_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives nanoseconds since the steady clock's own epoch, the scale that openedSteadyNs in the
// recorded file is on, so the two can be compared without conversion.
std::int64_t steadyNs(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Chooses the recorder for the opens that follow, so it has to run before midiOutOpen. The joined
// setting string is a temporary that ends with its statement: the pointer holds only during the
// call.
std::string recordTo(const char* name)
{
    const std::string path = artifactPath(name);
    configureMidiOut({.setting = ("record:" + path).c_str()});
    return path;
}

// A failed read is noted with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test therefore goes on with whatever was read, and callers must assert the message
// count before they index.
SmfFile readBack(const std::string& path)
{
    SmfFile file{};
    std::string error;
    EXPECT_EQ(readSmfFile(path.c_str(), &file, &error), 1) << error;
    return file;
}

// Builds the word midiOutShortMsg takes, status in the lowest byte: pack(0x90, 60, 127) gives
// 0x007F3C90. Nothing is masked, so an argument above 255 would spill into the next byte.
DWORD pack(int status, int data1, int data2)
{
    return static_cast<DWORD>(status | (data1 << 8) | (data2 << 16));
}

TEST(MidiRecord, WritesTheExactMessagesAtTheirSteadyClockTimes)
{
    const std::string path = recordTo("record_exact.mid");
    // One message as sent, the pause that follows it, and the bytes and length expected back from
    // the file.
    struct Sent {
        DWORD word;
        int sleepAfterMs;
        std::uint8_t status, data1, data2;
        int length;
    };
    const Sent sent[] = {
        {pack(0xC0, 5, 0), 0, 0xC0, 5, 0, 2},
        {pack(0x90, 60, 127), 30, 0x90, 60, 127, 3},
        {pack(0x90, 60, 0), 3, 0x90, 60, 0, 3},
        {pack(0xC1, 33, 0), 0, 0xC1, 33, 0, 2},
        {pack(0x91, 48, 96), 12, 0x91, 48, 96, 3},
        {pack(0xE1, 0x00, 0x40), 1, 0xE1, 0x00, 0x40, 3},
        {pack(0x81, 48, 10), 0, 0x81, 48, 10, 3},
        {pack(0xB0, 7, 100), 0, 0xB0, 7, 100, 3},
    };
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(device, nullptr);
    // For each message, the clock readings just before and just after its send; the recorded time
    // must fall between them, however slow the machine is.
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    for (const Sent& message : sent) {
        const std::int64_t before = steadyNs(Clock::now());
        EXPECT_EQ(midiOutShortMsg(device, message.word), MMSYSERR_NOERROR);
        windows.emplace_back(before, steadyNs(Clock::now()));
        // Sleeping after the second reading keeps the pause out of the window, which would
        // otherwise be too wide to prove anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(message.sleepAfterMs));
    }
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);

    const SmfFile file = readBack(path);
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.trackCount, 1);
    ASSERT_GT(file.openedSteadyNs, 0);
    ASSERT_EQ(file.messages.size(), std::size(sent));
    constexpr std::int64_t roundingNs = 50000;   // half a tick of 0.1 ms
    for (std::size_t i = 0; i < std::size(sent); i++) {
        SCOPED_TRACE(i);
        const SmfMessage& got = file.messages[i];
        EXPECT_EQ(got.status, sent[i].status);
        EXPECT_EQ(got.data1, sent[i].data1);
        EXPECT_EQ(got.data2, sent[i].data2);
        EXPECT_EQ(got.length, sent[i].length);
        // The file gives milliseconds since the device was opened: 30.1 becomes 30100000 ns, added
        // to the opening time.
        const auto at = file.openedSteadyNs + static_cast<std::int64_t>(got.ms * 1e6);
        EXPECT_GE(at, windows[i].first - roundingNs);
        EXPECT_LE(at, windows[i].second + roundingNs);
    }
    // The note of 30 ms shows as 30 ms (and what the sleep added), to the
    // tick: never shorter, and no longer than its sends' clock readings.
    EXPECT_GE(file.messages[2].ms - file.messages[1].ms, 30.0 - 0.1);
    // The longest gap possible runs from just before the note-on to just after its end. Each of
    // the two times may be rounded by half a tick, hence twice roundingNs.
    EXPECT_LE(file.messages[2].ms - file.messages[1].ms,
              static_cast<double>(windows[2].second - windows[1].first + 2 * roundingNs) / 1e6);
}

TEST(MidiRecord, CloseEndsEverySoundingNote)
{
    const std::string path = recordTo("record_close.mid");
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Keys 62 and 67 are ended here by hand, which leaves 60 on channel 0, 64 on channel 1 and 35
    // on channel 15 for close to end.
    const DWORD words[] = {
        pack(0x90, 60, 127), pack(0x91, 64, 96), pack(0x90, 62, 127),
        pack(0x90, 62, 0),      // ended by a note-on of velocity 0
        pack(0x91, 67, 96), pack(0x81, 67, 0),   // ended by a note-off
        pack(0x9F, 35, 80),
    };
    for (const DWORD word : words) ASSERT_EQ(midiOutShortMsg(device, word), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);

    const SmfFile file = readBack(path);
    // Seven words sent and three note-offs added by close make ten; a second note-off for 62 or 67
    // would show up as an eleventh.
    ASSERT_EQ(file.messages.size(), std::size(words) + 3);
    struct Off {
        std::uint8_t status, key;
    };
    // Key 35 is the lowest but comes last, because channel 15 counts before the key does.
    const Off offs[] = {{0x80, 60}, {0x81, 64}, {0x8F, 35}};   // by channel, then key
    for (std::size_t i = 0; i < std::size(offs); i++) {
        SCOPED_TRACE(i);
        const SmfMessage& got = file.messages[std::size(words) + i];
        EXPECT_EQ(got.status, offs[i].status);
        EXPECT_EQ(got.data1, offs[i].key);
        EXPECT_EQ(got.length, 3);
    }
}

TEST(MidiRecord, HandlesAreRefusedOnceClosed)
{
    recordTo("record_handles.mid");
    EXPECT_EQ(midiOutShortMsg(nullptr, pack(0x90, 60, 100)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(nullptr), MMSYSERR_INVALHANDLE);
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(openMidiDeviceCount(), 1);
    // The handle is still good at this point, so the error has to name the parameter and not the
    // handle.
    EXPECT_EQ(midiOutShortMsg(device, 0x3C), MMSYSERR_INVALPARAM);   // a data byte, no status
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(openMidiDeviceCount(), 0);
    // The variable keeps its old non-null value after close, so the refusal must come from looking
    // the handle up, not from a null check.
    EXPECT_EQ(midiOutShortMsg(device, pack(0x90, 60, 100)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(device), MMSYSERR_INVALHANDLE);
}

// The table has eight rows, taken in turn: the ninth open reuses the row of
// the first, whose handle must then still be refused and must not reach the
// new device.
TEST(MidiRecord, AStaleHandleIsRefusedWhenItsRowHoldsAnotherDevice)
{
    // All nine opens record to this one path, but the first eight devices are sent nothing, so any
    // message read back went through the ninth.
    const std::string path = recordTo("record_stale.mid");
    HMIDIOUT stale = nullptr;
    ASSERT_EQ(midiOutOpen(&stale, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(stale), MMSYSERR_NOERROR);
    // The first open and these seven use up the eight rows, each closed before the next is opened.
    for (int i = 0; i < 7; i++) {
        HMIDIOUT between = nullptr;
        ASSERT_EQ(midiOutOpen(&between, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        ASSERT_NE(between, stale);
        ASSERT_EQ(midiOutClose(between), MMSYSERR_NOERROR);
    }
    HMIDIOUT current = nullptr;
    ASSERT_EQ(midiOutOpen(&current, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(current, stale);
    EXPECT_EQ(midiOutShortMsg(stale, pack(0x90, 60, 100)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutClose(stale), MMSYSERR_INVALHANDLE);
    // The refused close must not have closed the device that now has the row.
    EXPECT_EQ(openMidiDeviceCount(), 1);
    EXPECT_EQ(midiOutShortMsg(current, pack(0x90, 62, 100)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(current), MMSYSERR_NOERROR);
    const SmfFile file = readBack(path);
    ASSERT_EQ(file.messages.size(), 2u);   // the current device's note and its note-off only
    EXPECT_EQ(file.messages[0].data1, 62);
    EXPECT_EQ(file.messages[1].data1, 62);
}

// Opened on this thread, fed from the timer thread, closed here again: the
// way the playback uses the device.
struct Feed {
    // Set by midiOutOpen before the first timer is started and only read by the callbacks, so
    // unlike the other two it needs no atomic.
    HMIDIOUT device;
    std::atomic<int> sent{0};
    std::atomic<bool> failed{false};
};

// Each call sends one note and then starts the one-shot timer for the next, so calls follow one
// another. With n from 0 to 9 the keys run from 60 to 69; at n = 9 no timer is started and the
// chain ends.
void feedOneNote(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* feed = reinterpret_cast<Feed*>(user);
    const int n = feed->sent.fetch_add(1);
    if (midiOutShortMsg(feed->device, pack(0x90, 60 + n, 100)) != MMSYSERR_NOERROR) feed->failed.store(true);
    if (n + 1 < 10 && timeSetEvent(2, 0, feedOneNote, user, TIME_ONESHOT) == 0) feed->failed.store(true);
}

TEST(MidiRecord, SendsFromTheTimerThreadReachTheDevice)
{
    const std::string path = recordTo("record_timer.mid");
    Feed feed{};
    ASSERT_EQ(midiOutOpen(&feed.device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(timeSetEvent(1, 0, feedOneNote, reinterpret_cast<DWORD_PTR>(&feed), TIME_ONESHOT), 0u);
    // The chain must be over before the close, or a late callback would send to a closed handle,
    // and before feed, a local the callbacks point to, goes out of scope.
    ASSERT_EQ(waitUntilTimerIdle(5000), 1);
    ASSERT_EQ(midiOutClose(feed.device), MMSYSERR_NOERROR);
    EXPECT_FALSE(feed.failed.load());
    const SmfFile file = readBack(path);
    ASSERT_EQ(file.messages.size(), 20u);   // ten notes, then ten note-offs from close
    for (std::size_t i = 0; i < 10; i++) {
        EXPECT_EQ(file.messages[i].data1, 60 + i);
        EXPECT_EQ(file.messages[i + 10].status, 0x80);
        if (i > 0) {
            // Timers are 2 ms apart at least; the 0.1 ms allows for both times being rounded by
            // half a tick.
            EXPECT_GE(file.messages[i].ms - file.messages[i - 1].ms, 2.0 - 0.1);
        }
    }
}

TEST(MidiRecordDeathTest, TheProgramsEndClosesAnOpenDevice)
{
    // In this style the child starts the test program afresh and runs this test from its top,
    // instead of going on from a fork that would lack the parent's other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = recordTo("record_exit.mid");
    // A file left by an earlier run could otherwise pass for this one's. The child runs this line
    // too, but before it opens the device.
    std::remove(path.c_str());
    // std::exit runs the exit handlers and static destructors, the only chance left to close the
    // device. std::_Exit skips them, and its status 3 tells a failed open from a normal end.
    EXPECT_EXIT(
        {
            HMIDIOUT device = nullptr;
            if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(3);
            midiOutShortMsg(device, pack(0x90, 72, 127));
            std::exit(0);   // the window closed during playback
        },
        testing::ExitedWithCode(0), "");
    const SmfFile file = readBack(path);
    // The note-on sent by the child, and the note-off that only a close at exit can have written.
    ASSERT_EQ(file.messages.size(), 2u);
    EXPECT_EQ(file.messages[0].status, 0x90);
    EXPECT_EQ(file.messages[1].status, 0x80);
    EXPECT_EQ(file.messages[1].data1, 72);
}

} // namespace
