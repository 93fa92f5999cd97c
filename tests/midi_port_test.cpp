// The port backend ("port:NAME") against a real JACK server (CI starts
// "jackd -d dummy"): the test makes a JACK MIDI input of its own, the mapper
// finds it by name, and what is sent arrives, note-offs of close included.
// Without a server the test is skipped and says why.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/midi_open_failure.h"

namespace {

class MidiPort : public testing::Test {
protected:
    void SetUp() override
    {
        // One name per process: test programs running side by side on one
        // server must not find each other's port.
        portName = "velorin-test-in-" + std::to_string(getpid());
        std::array<char, 200> why{};
        input = openTestJackInput(portName.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
        if (input == nullptr) GTEST_SKIP() << "no JACK MIDI port to test against: " << why.data();
    }
    void TearDown() override
    {
        if (input != nullptr) closeTestJackInput(input);
        unsetenv("VELORIN_MIDI_OUT");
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

    TestMidiInput* input = nullptr;
    std::string portName;
};

TEST_F(MidiPort, SendsToTheNamedJackPortAndEndsItsNotesOnClose)
{
    setenv("VELORIN_MIDI_OUT", ("port:" + portName).c_str(), 1);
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
    unsetenv("VELORIN_MIDI_OUT");
}

} // namespace
