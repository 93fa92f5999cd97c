// A JACK MIDI input for the tests of the port backend: what a test needs to
// receive, through RtMidi as any JACK program would, what the mapper sent.
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/midi/midi_testing.h"
#include "platform/midi/backends.h"
#include "platform/midi/backends/sound_libraries.h"

// The line goes in as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void tellMidiOutFailure(const char* line) { reportOutputFailure("%s", line); }

struct TestMidiInput {
    std::unique_ptr<RtMidiIn> in;
};

TestMidiInput* openTestJackInput(const char* portName, char* why, std::int32_t whySize)
{
    const QuietSoundLibraries quiet;
    jack_status_t status{};
    // JackNoStartServer makes the open fail instead of launching a server, so a machine without
    // JACK ends here with a reason. The probe is closed again before RtMidi opens its own client.
    jack_client_t* probe = jack_client_open("velorin-test-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        std::snprintf(why, static_cast<std::size_t>(whySize), "no JACK server is running");
        return nullptr;
    }
    jack_client_close(probe);
    try {
        auto input = std::make_unique<TestMidiInput>();
        input->in = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "velorin-test");
        input->in->openVirtualPort(portName);
        // Ownership passes to the caller, who gives it back through closeTestJackInput. Until here
        // the unique_ptr frees the input if RtMidi throws.
        return input.release();
    } catch (const RtMidiError& error) {
        std::snprintf(why, static_cast<std::size_t>(whySize), "%s", error.getMessage().c_str());
        return nullptr;
    }
}

std::int32_t receiveTestMidi(TestMidiInput* input, BYTE* bytes, std::int32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<unsigned char> message;
    for (;;) {
        // getMessage does not block: it leaves the vector empty when nothing is queued, hence the
        // polling.
        input->in->getMessage(&message);
        if (!message.empty()) break;
        // Tested after the poll, so a timeout of 0 still picks up a message already queued.
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The buffer needs room for three bytes. A longer message is cut but its full length returned:
    // five bytes fill three and give 5.
    for (std::size_t i = 0; i < message.size() && i < 3; i++) bytes[i] = message[i];
    return static_cast<std::int32_t>(message.size());
}

void closeTestJackInput(TestMidiInput* input) { delete input; }

std::int64_t synthAudioThreadId() { return liveAudioThreadId.load(); }

std::string configuredMidiOutSetting() { return configuredOutput().setting; }

std::string configuredSoundFont() { return configuredOutput().soundFont; }

std::int32_t waitForSynthReleases(std::int32_t timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is read before the deadline, so a timeout of 0 returns 1 if the synthesisers
    // have already ended.
    while (synthsEnded() == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}
