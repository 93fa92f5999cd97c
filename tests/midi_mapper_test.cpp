// The MIDI mapper's own part: decoding the packed word, choosing the backend
// by VELORIN_MIDI_OUT, and failing with one line that names the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/midi_open_failure.h"

namespace {

TEST(MidiMapper, DecodesThePackedWord)
{
    struct Case {
        DWORD word;
        std::int32_t valid;
        BYTE status, data1, data2, length;
    } cases[] = {
        {0x007F3C90, 1, 0x90, 0x3C, 0x7F, 3},   // note-on, channel 0
        {0x00004091, 1, 0x91, 0x40, 0x00, 3},   // note-on of velocity 0 ends the note
        {0x000010C1, 1, 0xC1, 0x10, 0x00, 2},   // program change, channel 1
        {0x00FF10C1, 1, 0xC1, 0x10, 0x00, 2},   // the unused byte is ignored
        {0xFFFFFF8F, 1, 0x8F, 0x7F, 0x7F, 3},   // data bytes are 7 bits
        {0x00000ADA, 1, 0xDA, 0x0A, 0x00, 2},   // channel pressure
        {0x00402BE3, 1, 0xE3, 0x2B, 0x40, 3},   // pitch bend
        {0x000000F8, 1, 0xF8, 0x00, 0x00, 1},   // clock
        {0x000000FF, 1, 0xFF, 0x00, 0x00, 1},   // reset
        {0x00000102, 0, 0, 0, 0, 0},            // a data byte where the status should be
        {0x0000007F, 0, 0, 0, 0, 0},
        {0x000000F0, 0, 0, 0, 0, 0},            // system exclusive
        {0x000000F7, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ShortMessage message{};
        ASSERT_EQ(decodeShortMessage(c.word, &message), c.valid);
        if (c.valid == 0) continue;
        EXPECT_EQ(message.status, c.status);
        EXPECT_EQ(message.data1, c.data1);
        EXPECT_EQ(message.data2, c.data2);
        EXPECT_EQ(message.length, c.length);
    }
}

TEST(MidiMapper, UnopenableOutputsFailWithOneLine)
{
    const std::string unwritable = "record:" + artifactPath("no-such-directory/x.mid");
    struct Case {
        const char* setting;
        const char* reason;   // a word the line must contain
    } cases[] = {
        {"bogus", "unknown"},
        {"recorder:x.mid", "unknown"},
        {"record", "file name"},
        {"record:", "file name"},
        {"synth:", "file name"},
        {unwritable.c_str(), "no-such-directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string error = expectFailedOpen(c.setting);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(openMidiDeviceCount(), 0);
}

TEST(MidiMapper, OnlyTheMapperIsOffered)
{
    configureMidiOut({.setting = ("record:" + artifactPath("mapper_only.mid")).c_str()});
    HMIDIOUT device = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(midiOutOpen(&device, 0, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lineCount(error), 1) << error;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(midiOutOpen(nullptr, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

} // namespace
