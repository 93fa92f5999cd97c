// The port backend ("port:NAME") against a real JACK server, one of the
// test's own with the dummy backend (tools/servers/jack.sh): the test makes
// a JACK MIDI input of its own, the mapper finds it by name, and what is
// sent arrives, note-offs of close included.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/midi_open_failure.h"
#include "tests/support/test_servers.h"
#include "tests/support/timing.h"

namespace {

class MidiPort : public testing::Test {
protected:
    void SetUp() override
    {
        if (!startTestServer(jack, "jack.sh")) return;
        useTestServer(jack);
        // One name per process: test programs running side by side on one
        // server must not find each other's port.
        portName = "velorin-test-in-" + std::to_string(getpid());
        std::array<char, 200> why{};
        input = openTestJackInput(portName.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
        ASSERT_NE(input, nullptr) << "no JACK MIDI port on the test's own server: " << why.data();
    }
    void TearDown() override
    {
        if (input != nullptr) closeTestJackInput(input);
        configureMidiOut({});
    }

    // The next message, as the three bytes of a short message and its length.
    struct Received {
        int length;
        std::array<BYTE, 3> bytes;
    };
    Received receive()
    {
        Received got{0, {0, 0, 0}};
        got.length = receiveTestMidi(input, got.bytes.data(), 2000);
        return got;
    }

    TestServer jack;
    TestMidiInput* input = nullptr;
    std::string portName;
};

TEST_F(MidiPort, SendsToTheNamedJackPortAndEndsItsNotesOnClose)
{
    configureMidiOut({.setting = ("port:" + portName).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(device, 0x0015C1), MMSYSERR_NOERROR);   // program 21 on channel 1
    ASSERT_EQ(midiOutShortMsg(device, 0x643C90), MMSYSERR_NOERROR);   // middle C, velocity 100
    ASSERT_EQ(midiOutShortMsg(device, 0x504091), MMSYSERR_NOERROR);   // E on channel 1
    ASSERT_EQ(midiOutShortMsg(device, 0x003C90), MMSYSERR_NOERROR);   // middle C ends
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);                // E is ended by close

    struct Expected {
        int length;
        std::array<BYTE, 3> bytes;
    } expected[] = {
        {2, {0xC1, 0x15, 0x00}},
        {3, {0x90, 0x3C, 0x64}},
        {3, {0x91, 0x40, 0x50}},
        {3, {0x90, 0x3C, 0x00}},
        {3, {0x81, 0x40, 0x40}},
    };
    for (const Expected& wanted : expected) {
        SCOPED_TRACE(static_cast<int>(wanted.bytes[0]));
        const Received got = receive();
        ASSERT_EQ(got.length, wanted.length);
        for (int i = 0; i < wanted.length; i++) EXPECT_EQ(got.bytes[static_cast<std::size_t>(i)], wanted.bytes[static_cast<std::size_t>(i)]);
    }
}

// With or without a JACK server, a name that no port has fails the open.
TEST(MidiPortMissing, FailsWithOneLineNamingIt)
{
    const std::string error = expectFailedOpen("port:no-such-port-anywhere");
    EXPECT_EQ(error.rfind("midiOutOpen: no MIDI output port", 0), 0u) << error;
    EXPECT_NE(error.find("no-such-port-anywhere"), std::string::npos) << error;
    configureMidiOut({});
}

// A JACK server of the test's own, ended while a device plays into it: the
// device says so in one line (with libjack's own words folded in, none on
// stderr by themselves), keeps taking messages, and closing it does not
// wait for the server that is gone.
TEST(MidiPortServerGone, AServerThatGoesAwayIsToldAndTheCloseDoesNotWait)
{
    TestServer jack;
    if (!startTestServer(jack, "jack.sh")) return;
    useTestServer(jack);
    const std::string portName = "velorin-test-gone-" + std::to_string(getpid());
    std::array<char, 200> why{};
    TestMidiInput* input = openTestJackInput(portName.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
    ASSERT_NE(input, nullptr) << "no JACK MIDI port on the test's own server: " << why.data();
    configureMidiOut({.setting = ("port:" + portName).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(device, 0x643C90), MMSYSERR_NOERROR);
    clearMidiOutFailure();
    testing::internal::CaptureStderr();
    const std::string serverName = jack.env["JACK_DEFAULT_SERVER"];
    stopTestServer(jack);
    // As before the stop, the environment names the server that went away.
    setenv("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    std::array<char, 512> line{};
    for (int i = 0; i < 500 && midiOutFailure(line.data(), static_cast<std::int32_t>(line.size())) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(std::string(line.data()).rfind("midiOutShortMsg: the JACK server went away (", 0), 0u) << line.data();
    EXPECT_NE(std::string(line.data()).find(portName), std::string::npos) << line.data();
    EXPECT_EQ(midiOutShortMsg(device, 0x003C90), MMSYSERR_NOERROR);   // the playback goes on
    const auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    const auto closed = std::chrono::steady_clock::now() - closing;
    std::fprintf(stdout, "closed %.1f ms after the server went\n",
                 std::chrono::duration<double, std::milli>(closed).count());
    if (timeAsserted) {
        EXPECT_LT(closed, std::chrono::milliseconds(1000));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(line.data()) + "\n");   // that line and nothing of libjack's own
    closeTestJackInput(input);
    unsetenv("JACK_DEFAULT_SERVER");
    configureMidiOut({});
}

} // namespace
