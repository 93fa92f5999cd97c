/*
 * Opens the MIDI mapper with a setting that must fail and checks the result, the handle and the
 * captured stderr.
 */
#include "tests/support/midi_open_failure.h"

#include <gtest/gtest.h>


#include "platform/midi/midi_out.h"

int lineCount(const std::string& text)
{
    int lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

std::string expectFailedOpen(const char* setting, const char* soundFont)
{
    configureMidiOut({.setting = setting, .soundFont = soundFont});
    int notAHandle = 0;
    HMIDIOUT device = reinterpret_cast<HMIDIOUT>(&notAHandle);
    testing::internal::CaptureStderr();
    const MMRESULT result = midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_NE(result, MMSYSERR_NOERROR);
    EXPECT_EQ(device, nullptr);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(error.rfind("midiOutOpen: ", 0), 0u) << error;
    EXPECT_EQ(lineCount(error), 1) << error;
    return error;
}
