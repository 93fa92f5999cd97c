// The port backend ("port:NAME") against a real JACK server (CI starts
// "jackd -d dummy"): the test makes a JACK MIDI input of its own, the mapper
// finds it by name, and what is sent arrives, note-offs of close included.
// Without a server the test is skipped and says why.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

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
    const std::string server = "velorin-gone-" + std::to_string(getpid());
    const char* previous = std::getenv("JACK_DEFAULT_SERVER");
    const std::string restore = previous != nullptr ? previous : "";
    std::vector<std::string> words{"jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", "48000"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t jackd = 0;
    posix_spawn_file_actions_t quiet{};
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&jackd, "jackd", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) GTEST_SKIP() << "cannot start jackd: " << std::strerror(spawned);
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    const std::string portName = "velorin-test-gone-" + std::to_string(getpid());
    TestMidiInput* input = nullptr;
    std::array<char, 200> why{};
    for (int attempt = 0; attempt < 50 && input == nullptr; attempt++) {
        input = openTestJackInput(portName.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
        if (input == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (input == nullptr) {
        kill(jackd, SIGTERM);
        waitpid(jackd, nullptr, 0);
        setenv("JACK_DEFAULT_SERVER", restore.c_str(), 1);
        GTEST_SKIP() << "the test's own JACK server did not come up: " << why.data();
    }
    configureMidiOut({.setting = ("port:" + portName).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(device, 0x643C90), MMSYSERR_NOERROR);
    clearMidiOutFailure();
    testing::internal::CaptureStderr();
    kill(jackd, SIGTERM);
    waitpid(jackd, nullptr, 0);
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
    EXPECT_LT(closed, std::chrono::milliseconds(1000));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(line.data()) + "\n");   // that line and nothing of libjack's own
    closeTestJackInput(input);
    setenv("JACK_DEFAULT_SERVER", restore.c_str(), 1);
    if (restore.empty()) unsetenv("JACK_DEFAULT_SERVER");
    configureMidiOut({});
}

} // namespace
