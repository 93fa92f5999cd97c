// The default output as a desktop user meets it: the embedded synthesiser
// playing live into a PulseAudio server (what PipeWire desktops serve too)
// whose default sink is a null sink, while every core but one is busy.
// The sink's monitor is captured with parec, and the server's own log
// counts the stream's underruns. The plain build holds the stream to time
// (no underrun, no gap, the onsets' intervals); the sanitized builds play
// the same way for the faults they may meet.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "compose/compose.h"
#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/test_servers.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

// A piano chord (C, E, G), whose release is heard after its note-offs.
constexpr DWORD pianoChord[] = {0x643C90, 0x644090, 0x644390};
constexpr float silentLevel = 0.001f;   // -60 dBFS

// Claves on the percussion channel: at full level from their first cycle.
constexpr DWORD clavesOn = 0x99 | (75 << 8) | (127 << 16);
constexpr DWORD percussionSoundOff = 0xB9 | (120 << 8);

std::vector<pid_t> startBusyProcesses()
{
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<pid_t> children;
    for (long i = 0; i + 1 < cores; i++) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Another program's work, in a session of its own.
            setsid();
            volatile std::uint64_t spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) children.push_back(child);
    }
    return children;
}

void stopProcesses(const std::vector<pid_t>& children, int signal)
{
    for (const pid_t child : children) kill(child, signal);
    for (const pid_t child : children) waitpid(child, nullptr, 0);
}

pid_t startCapture(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The capture must not lose what the sink played while the cores
        // are busy: it runs at a real-time priority where it may.
        sched_param param{};
        param.sched_priority = 5;
        sched_setscheduler(0, SCHED_FIFO, &param);
        execlp("parec", "parec", "--device=velorin_null.monitor", "--rate=44100", "--channels=1",
               "--format=s16le", "--file-format=wav", "--latency-msec=50", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

std::size_t lineCount(const std::string& path)
{
    std::ifstream file(path);
    std::size_t lines = 0;
    std::string line;
    while (std::getline(file, line)) lines++;
    return lines;
}

// Underruns of the synthesiser's stream the server logged after line from.
int underrunsSince(const std::string& log, std::size_t from)
{
    std::ifstream file(log);
    std::string line;
    std::size_t at = 0;
    int count = 0;
    while (std::getline(file, line)) {
        if (at++ < from) continue;
        if (line.find("nderrun of 'FluidSynth") != std::string::npos || line.find("Underrun on 'FluidSynth") != std::string::npos)
            count++;
    }
    return count;
}


// The scheduling policies of this process's threads named name.
std::vector<int> policiesOfThreadsNamed(const std::string& name)
{
    std::vector<int> policies;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string seen;
        if (!std::getline(comm, seen) || seen != name) continue;
        const int policy = sched_getscheduler(static_cast<pid_t>(std::stol(task.path().filename().string())));
        if (policy >= 0) policies.push_back(policy & ~SCHED_RESET_ON_FORK);
    }
    return policies;
}

// The longest run of exact digital silence between the first and the last
// note (samples above threshold), in ms: what a stream that ran dry leaves
// in the sink, where the notes' own tails never fall to 0.
double longestDropoutMs(const WavAudio& audio, float threshold)
{
    std::size_t first = 0;
    while (first < audio.samples.size() && std::fabs(audio.samples[first]) < threshold) first++;
    std::size_t last = audio.samples.size();
    while (last > first && std::fabs(audio.samples[last - 1]) < threshold) last--;
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = first; i < last; i++) {
        run = audio.samples[i] == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return 1000.0 * static_cast<double>(longest) / audio.sampleRate;
}

// From the first sample above threshold to the last, in ms.
double soundingSpanMs(const WavAudio& audio, float threshold)
{
    std::size_t first = audio.samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < audio.samples.size(); i++) {
        if (std::fabs(audio.samples[i]) < threshold) continue;
        first = std::min(first, i);
        last = i;
    }
    return first < last ? 1000.0 * static_cast<double>(last - first) / audio.sampleRate : 0.0;
}

class PulseOutput : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system("command -v parec >/dev/null 2>&1") != 0) return skipOrFailNotInstalled("parec (pulseaudio-utils)");
        if (!startTestServer(pulse, "pulse.sh")) return;
        useTestServer(pulse);
        configureMidiOut({});
        capturePath = pulse.dir + "/capture.wav";
        log = pulse.dir + "/pulse.log";
        busy = startBusyProcesses();
        capture = startCapture(capturePath);
        // The capture takes a while to start on a loaded machine: nothing is
        // played before it records.
        waitForCapture(200.0);
        anchorWall = Clock::now();
        anchorMs = capturedMs();
    }

    void TearDown() override
    {
        if (capture > 0) stopProcesses({capture}, SIGTERM);
        stopProcesses(busy, SIGKILL);
    }

    double capturedMs() const
    {
        std::ifstream file(capturePath, std::ios::binary | std::ios::ate);
        const auto bytes = file ? static_cast<double>(file.tellg()) : 0.0;
        return std::max(0.0, (bytes - 44.0) / 2.0 / 44.1);
    }

    // Waits until the capture holds untilMs of sound (at most 10 s): on a
    // loaded machine the capture starts late, and the monitor's data reaches
    // it with a delay of its own.
    void waitForCapture(double untilMs) const
    {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (capturedMs() < untilMs && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Waits until the capture has caught up with this moment.
    void waitForCaptureToCatchUp() const
    {
        const double sinceAnchor = std::chrono::duration<double, std::milli>(Clock::now() - anchorWall).count();
        waitForCapture(anchorMs + sinceAnchor - 50.0);
    }

    WavAudio stopCapture()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stopProcesses({capture}, SIGTERM);
        capture = 0;
        WavAudio audio;
        std::string error;
        EXPECT_TRUE(readWav(capturePath, audio, error)) << error;
        return audio;
    }

    TestServer pulse;
    std::string capturePath;
    std::string log;
    std::vector<pid_t> busy;
    pid_t capture = 0;
    Clock::time_point anchorWall;
    double anchorMs = 0;
};

TEST_F(PulseOutput, OnsetsKeepTheIntervalsOfTheSendsWithoutUnderrun)
{
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Play's lead-in: the stream settles before the first note.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::size_t logFrom = lineCount(log);
    constexpr int gapsMs[] = {173, 211, 157, 263, 189, 241, 167, 229, 199, 181, 251, 163,
                              207, 149, 233, 177, 219, 193, 247, 161, 203, 187, 239, 171};
    std::vector<Clock::time_point> sent;   // the middle of each note-on's send
    std::vector<double> sendHalfMs;        // and half its length: how well the moment is known
    Clock::time_point at = Clock::now() + std::chrono::milliseconds(50);
    for (int gap : gapsMs) {
        std::this_thread::sleep_until(at);
        const Clock::time_point before = Clock::now();
        ASSERT_EQ(midiOutShortMsg(device, clavesOn), MMSYSERR_NOERROR);
        const Clock::time_point after = Clock::now();
        sent.push_back(before + (after - before) / 2);
        sendHalfMs.push_back(std::chrono::duration<double, std::milli>(after - before).count() / 2);
        // 90 ms long, from the moment the send returned at the latest.
        std::this_thread::sleep_until(std::max(at, after) + std::chrono::milliseconds(90));
        ASSERT_EQ(midiOutShortMsg(device, percussionSoundOff), MMSYSERR_NOERROR);
        // However late a sleep ends on a loaded machine, the next note
        // comes after the silence that the onset finder needs.
        at = std::max(at + std::chrono::milliseconds(gap), Clock::now() + std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_until(at);
    waitForCaptureToCatchUp();
    const int underruns = underrunsSince(log, logFrom);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    const WavAudio audio = stopCapture();

    const std::vector<double> onsets = sharpOnsets(audio, 0.05f, 40.0, false);
    ASSERT_EQ(onsets.size(), sent.size()) << testing::PrintToString(onsets);
    if (!timeAsserted) return;
    EXPECT_EQ(underruns, 0);
    // An interval between two onsets keeps to the interval between their
    // sends within one block, the two ends found to a frame of the
    // capture, and the sends' moments as well as the clock knows them.
    for (std::size_t i = 1; i < onsets.size(); i++) {
        const double sentMs = std::chrono::duration<double, std::milli>(sent[i] - sent[0]).count();
        const double boundMs = synthBlockMs + 2 * frameMsAt(audio.sampleRate) + sendHalfMs[i] + sendHalfMs[0];
        EXPECT_NEAR(onsets[i] - onsets[0], sentMs, boundMs) << "note " << i;
    }
}

// libpulse's client main loop ("threaded-ml") carries what the audio
// thread ("pulse-audio", FluidSynth's) writes to the server: left to
// ordinary scheduling on this busy machine, it holds the stream up until
// it runs dry. Wherever the audio thread has real-time scheduling, so has
// the carrier.
TEST_F(PulseOutput, TheStreamsCarrierThreadIsRealTimeAsItsAudioThreadIs)
{
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Both requests are answered off the opening thread, RealtimeKit's
    // within its 200 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<int> audio = policiesOfThreadsNamed("pulse-audio");
    const std::vector<int> carrier = policiesOfThreadsNamed("threaded-ml");
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(audio.size(), 1u);
    ASSERT_EQ(carrier.size(), 1u);
    if (audio[0] != SCHED_OTHER) {
        EXPECT_NE(carrier[0], SCHED_OTHER);
    }
}

TEST_F(PulseOutput, AComposedPiecePlaysThroughWithoutADropout)
{
    fixSeedSeconds(1766372400);
    ASSERT_EQ(compose(keySignatureFor(2, 0), 0, 2, 73, 0), 0);
    const std::size_t logFrom = lineCount(log);
    ASSERT_EQ(play(nullptr, nullptr, 200), 1);
    ASSERT_TRUE(waitForChainEnd(120000));
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    waitForCaptureToCatchUp();
    const int underruns = underrunsSince(log, logFrom);
    const WavAudio audio = stopCapture();

    ASSERT_GT(audio.samples.size(), static_cast<std::size_t>(audio.sampleRate) * 5);
    if (timeAsserted) {
        EXPECT_EQ(underruns, 0);
        EXPECT_LT(longestDropoutMs(audio, 0.01f), 2.0);
    }
    // The piece sounds from the event of its first note to that of its
    // last: nothing of it is cut or lost. Each timer event sends one instant.
    std::int32_t instant = -1;
    std::int32_t firstNoteInstant = -1;
    std::int32_t lastNoteInstant = -1;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        if (instant < 0 || node->delta != 0) instant++;
        if (node->kind != Note || node->data[1] == 0) continue;
        if (firstNoteInstant < 0) firstNoteInstant = instant;
        lastNoteInstant = instant;
    }
    ASSERT_EQ(chainTimingCount(), instant + 1);
    ASSERT_GE(firstNoteInstant, 0);
    const double notesMs =
        static_cast<double>(chainTimingAt(lastNoteInstant).firedNs - chainTimingAt(firstNoteInstant).firedNs) / 1e6;
    EXPECT_GE(soundingSpanMs(audio, 0.002f), notesMs - 5.0);
}

// Play's lead-in, then the chord held half a second and closed; returns
// the moments the chord and the close were sent.
std::pair<Clock::time_point, Clock::time_point> ringAChord(HMIDIOUT device)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const Clock::time_point chord = Clock::now();
    for (const DWORD note : pianoChord) EXPECT_EQ(midiOutShortMsg(device, note), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point closing = Clock::now();
    EXPECT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    return {chord, closing};
}

// Where the chord and its close are heard in the capture, in ms.
struct HeardChord {
    double onsetMs;
    double closeMs;
};

HeardChord hear(const WavAudio& audio, std::pair<Clock::time_point, Clock::time_point> sent)
{
    const std::vector<double> onsets = sharpOnsets(audio, 0.01f, 40.0, false);
    EXPECT_EQ(onsets.size(), 1u) << testing::PrintToString(onsets);
    const double onset = onsets.empty() ? 0.0 : onsets[0];
    return {onset, onset + std::chrono::duration<double, std::milli>(sent.second - sent.first).count()};
}

// What the sink played after the close is the chord's release, to its
// end: it rings on, falls below -60 dBFS and takes no step the chord did
// not (a stream closed on a sounding chord does both: it is cut short,
// with a click).
TEST_F(PulseOutput, TheFinalChordsReleaseIsHeardToItsEnd)
{
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const auto sent = ringAChord(device);
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    waitForCaptureToCatchUp();
    const WavAudio audio = stopCapture();
    // What is heard depends on time: under a sanitizer's load the stream
    // runs dry now and then, and the paths have run for faults all the same.
    if (!timeAsserted) return;

    const HeardChord heard = hear(audio, sent);
    const double endMs = soundEndMs(audio, silentLevel);
    EXPECT_GE(endMs - heard.closeMs, 200.0);
    EXPECT_LT(endMs, audioLengthMs(audio) - 100.0);   // silence after it, while the capture went on
    const double inside = largestStep(audio, heard.onsetMs, heard.closeMs);
    EXPECT_LE(largestStep(audio, heard.closeMs, audioLengthMs(audio) + 1.0), inside);
}

// A Play while the release rings fades it out, and its own notes keep
// their place: the new stream opens once the fade has been heard, well
// inside the lead-in.
TEST_F(PulseOutput, APlayDuringAReleaseFadesItAndDoesNotWaitForIt)
{
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const auto sent = ringAChord(device);
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const Clock::time_point noteSent = Clock::now();
    ASSERT_EQ(midiOutShortMsg(device, 0x644890), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    waitForCaptureToCatchUp();
    const WavAudio audio = stopCapture();
    // What is heard depends on time: under a sanitizer's load the stream
    // runs dry now and then, and the paths have run for faults all the same.
    if (!timeAsserted) return;

    const std::vector<double> onsets = sharpOnsets(audio, 0.01f, 40.0, false);
    ASSERT_EQ(onsets.size(), 2u) << testing::PrintToString(onsets);
    const double closeHeardMs = onsets[0] + std::chrono::duration<double, std::milli>(sent.second - sent.first).count();
    const double inside = largestStep(audio, onsets[0], closeHeardMs);
    EXPECT_LE(largestStep(audio, closeHeardMs - 150.0, onsets[1] - 5.0), inside);
    EXPECT_LT(peakDbfs(audio, closeHeardMs + 50.0, onsets[1] - 5.0), -60.0);
    // Each stream places its notes a fixed latency after their sends from
    // its first period on; where that period falls against the sink's own
    // differs between two streams by up to a period (4096 frames at 96 kHz).
    const double noteAfterChordMs = std::chrono::duration<double, std::milli>(noteSent - sent.first).count();
    EXPECT_NEAR(onsets[1] - onsets[0], noteAfterChordMs, livePeriodMs + 5.0);
    EXPECT_LT(openMs, 50.0);
}

// The program's end while the release rings fades it out: what waits for
// that is the fade and the stream's buffer, no longer.
TEST_F(PulseOutput, TheProgramsEndFadesARingingReleaseWithoutAClick)
{
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const auto sent = ringAChord(device);
    const Clock::time_point ending = Clock::now();
    midiOutCloseAll();
    const double endingMs = std::chrono::duration<double, std::milli>(Clock::now() - ending).count();
    EXPECT_EQ(waitForSynthReleases(0), 1);
    waitForCaptureToCatchUp();
    const WavAudio audio = stopCapture();
    // What is heard depends on time: under a sanitizer's load the stream
    // runs dry now and then, and the paths have run for faults all the same.
    if (!timeAsserted) return;

    const HeardChord heard = hear(audio, sent);
    const double inside = largestStep(audio, heard.onsetMs, heard.closeMs);
    EXPECT_LE(largestStep(audio, heard.closeMs, audioLengthMs(audio) + 1.0), inside);
    EXPECT_LT(soundEndMs(audio, silentLevel) - heard.closeMs, 200.0);   // faded, not rung out
    // The end waits for the fade to be heard, not for the release. Both
    // waits share everything else (a period to the stream's next callback,
    // its latency played out, the driver's close, the wake-ups of ordinary
    // threads, which this loaded machine stretches alike), so the same
    // chord let ring out, timed side by side, is the measure: it waits its
    // release on top (about 280 ms more on an idle machine), where an end
    // that waited for the release would take as long.
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ringAChord(device);
    const Clock::time_point ringing = Clock::now();
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    const double ringOutMs = std::chrono::duration<double, std::milli>(Clock::now() - ringing).count();
    EXPECT_LT(endingMs, ringOutMs - 150.0) << "rung out in " << ringOutMs << " ms";
}

// The stream opens on a thread of its own while others run: it leaves the
// process's environment as it found it (FluidSynth's PulseAudio driver
// would name its role there).
TEST_F(PulseOutput, OpeningTheStreamLeavesTheEnvironmentAlone)
{
    unsetenv("PULSE_PROP_media.role");
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    const std::int64_t before = synthAudioThreadId();
    while (synthAudioThreadId() == before && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(synthAudioThreadId(), before);   // the stream plays
    EXPECT_EQ(std::getenv("PULSE_PROP_media.role"), nullptr);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
}

// A sound server that does not answer (stopped here) holds up only the
// stream, on a thread of its own, never the open: Play returns at once and
// the piece is heard once the server answers.
TEST_F(PulseOutput, PlayDoesNotWaitForTheSoundServer)
{
    std::ifstream pidFile(pulse.dir + "/pid");
    pid_t server = 0;
    ASSERT_TRUE(pidFile >> server);
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    HMIDIOUT device = nullptr;
    const Clock::time_point asked = Clock::now();
    const MMRESULT opened = midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(server, SIGCONT), 0);
    ASSERT_EQ(opened, MMSYSERR_NOERROR);
    ringAChord(device);
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    waitForCaptureToCatchUp();
    const WavAudio audio = stopCapture();
    // What is heard depends on time: under a sanitizer's load the stream
    // runs dry now and then, and the paths have run for faults all the same.
    if (!timeAsserted) return;
    EXPECT_LT(openMs, 50.0);
    EXPECT_EQ(sharpOnsets(audio, 0.01f, 40.0, false).size(), 1u);
}

} // namespace

