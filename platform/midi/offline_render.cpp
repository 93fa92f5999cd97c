// The offline renderer module (offline_render.h): FluidSynth made with the
// room's synthesiser settings and SoundFont rule, rendering every frame in
// turn with each message applied at its frame, with no clock to wait for.
#include "platform/midi/offline_render.h"

#include <fluidsynth.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/midi/backends.h"
#include "platform/midi/backends/fluid_log.h"
#include "platform/midi/backends/sound_fonts.h"
#include "platform/midi/backends/synth_messages.h"
#include "platform/midi/backends/synth_settings.h"
#include "platform/midi/backends/wav_header.h"
#include "platform/midi/short_message.h"

namespace {

// The most frames asked of FluidSynth in one call; it also keeps the count well within the int
// that call takes.
constexpr int chunkFrames = 4096;
// The release: silent once 10 ms lie within a sample of zero (-90 dBFS, the
// dither's own level), and cut after 3 s with a fade of 20 ms.
constexpr double silenceSeconds = 0.010;
constexpr int silentLevel = 1;
constexpr double longestReleaseSeconds = 3.0;
constexpr double fadeSeconds = 0.020;

// Owns the settings and the synthesiser made from them, so every early return of velorinRenderWav
// frees what exists so far. The synthesiser goes first because it still uses its settings; copying
// is barred because two owners would delete both twice.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    Synth() = default;
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    ~Synth()
    {
        if (synth != nullptr) delete_fluid_synth(synth);
        if (settings != nullptr) delete_fluid_settings(settings);
    }
};

// Returns 0 so that a caller can report and leave in one statement. A reason longer than the why
// array is cut to fit, terminator included.
int fail(OfflineRenderResult* result, const std::string& why)
{
    std::snprintf(result->why, sizeof result->why, "%s", why.c_str());
    return 0;
}

// The SoundFont as Play's synthesiser would choose it, or the reason why none.
std::string soundFontFor(const OfflineRenderRequest& request, std::string* why)
{
    // The request goes through the room's own configuration so that chosenSoundFont applies the
    // same rule as for live output. This replaces the configured output, which is read back below
    // for the wording of the failure.
    MidiOutChoice choice;
    choice.soundFont = request.soundFont;
    choice.soundFontOrigin = request.soundFontOrigin;
    configureMidiOut(choice);
    const char* unusable = nullptr;
    const std::string soundFont = chosenSoundFont(&unusable);
    if (!soundFont.empty()) return soundFont;
    const ConfiguredOutput chosen = configuredOutput();
    // A non-null unusable means a SoundFont was named but rejected; otherwise none was found at
    // all.
    if (unusable != nullptr)
        *why = chosen.soundFont + " named by " + chosen.soundFontOrigin + " " + unusable;
    else
        *why = "no General MIDI SoundFont in " + soundFontPlaces() + " (install fluid-soundfont-gm, or name one with " +
               chosen.soundFontOrigin + ")";
    return {};
}

// Appends the frames to samples in chunks: 10000 frames become 4096, 4096 and 1808. Left and right
// are interleaved, left at offset 0 and right at offset 1, each advancing by wavChannels.
void render(fluid_synth_t* synth, std::vector<std::int16_t>& samples, std::size_t frames)
{
    while (frames > 0) {
        const int now = static_cast<int>(std::min<std::size_t>(frames, chunkFrames));
        const std::size_t at = samples.size();
        // Growing the vector may move it, so the pointers for FluidSynth are taken only after
        // this.
        samples.resize(at + static_cast<std::size_t>(now) * wavChannels);
        fluid_synth_write_s16(synth, now, samples.data() + at, 0, wavChannels, samples.data() + at, 1, wavChannels);
        frames -= static_cast<std::size_t>(now);
    }
}

bool silent(const std::vector<std::int16_t>& samples, std::size_t fromSample)
{
    for (std::size_t i = fromSample; i < samples.size(); ++i)
        if (std::abs(samples[i]) > silentLevel) return false;
    return true;
}

// Renders the release in steps of the silence window until one is silent,
// or fades the end out once the longest release is reached.
void renderRelease(fluid_synth_t* synth, std::vector<std::int16_t>& samples, int sampleRate)
{
    // At 44100 Hz the window is 441 frames and the longest release 132300, so at most 300 windows
    // are rendered.
    const auto window = static_cast<std::size_t>(silenceSeconds * sampleRate);
    const auto longest = static_cast<std::size_t>(longestReleaseSeconds * sampleRate);
    for (std::size_t released = 0; released < longest; released += window) {
        const std::size_t from = samples.size();
        render(synth, samples, window);
        // Only the window just rendered is judged, so a rest earlier in the piece does not count
        // as the end.
        if (silent(samples, from)) return;
    }
    const auto fade = static_cast<std::size_t>(fadeSeconds * sampleRate);
    const std::size_t frames = samples.size() / wavChannels;
    // Runs backwards from the last frame, which gets gain 0. At 44100 Hz the fade is 882 frames,
    // and the frame 441 before the last gets 0.5. The bound on frames keeps the index from going
    // below zero when the audio is shorter than the fade.
    for (std::size_t f = 0; f < fade && f < frames; ++f) {
        const double gain = static_cast<double>(f) / static_cast<double>(fade);
        for (int c = 0; c < wavChannels; ++c) {
            std::int16_t& sample = samples[(frames - 1 - f) * wavChannels + static_cast<std::size_t>(c)];
            sample = static_cast<std::int16_t>(std::lround(sample * gain));
        }
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int velorinRenderWav(const OfflineRenderRequest* request,
                                                                       OfflineRenderResult* result)
{
    *result = OfflineRenderResult{};
    std::string why;
    const std::string soundFont = soundFontFor(*request, &why);
    if (soundFont.empty()) return fail(result, why);
    const QuietFluidLog quiet;
    Synth made;
    made.settings = newSynthSettings();
    if (made.settings == nullptr) return fail(result, "cannot create the synthesiser's settings");
    // Play's settings but for the rate: a file is written at the rate files
    // are played at.
    fluid_settings_setnum(made.settings, "synth.sample-rate", request->sampleRate);
    // The synthesiser takes its sample rate when it is created, so the setting has to be in place
    // before this.
    made.synth = new_fluid_synth(made.settings);
    if (made.synth == nullptr) return fail(result, "cannot create the synthesiser" + fluidReason());
    // The 1 resets the presets, so that the channels take their programs from the newly loaded
    // SoundFont.
    if (fluid_synth_sfload(made.synth, soundFont.c_str(), 1) == FLUID_FAILED)
        return fail(result, "cannot load the SoundFont " + soundFont + fluidReasonWithLibrary());

    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < request->count; ++i) {
        const OfflineMessage& message = request->messages[i];
        // Each frame comes from the message's absolute time, so rounding errors do not add up: 0.5
        // s at 44100 Hz is frame 22050. Negative times count as 0.
        const auto frame = static_cast<std::size_t>(std::llround(std::max(0.0, message.seconds) * request->sampleRate));
        const std::size_t rendered = samples.size() / wavChannels;
        // The audio rendered so far serves as the clock. Messages of one chord share a frame, so
        // after the first nothing is rendered between them; a message whose frame has already
        // passed is applied at the current end.
        if (frame > rendered) render(made.synth, samples, frame - rendered);
        ShortMessage decoded{};
        // A word that does not decode is skipped, but the time leading up to it has been rendered
        // all the same.
        if (decodeShortMessage(message.word, &decoded) != 0) applyToSynth(made.synth, decoded);
    }
    renderRelease(made.synth, samples, request->sampleRate);

    const std::size_t dataBytes = samples.size() * sizeof(std::int16_t);
    // The RIFF size field has 32 bits and counts the data plus 36 bytes of header, so the sum must
    // not overflow it.
    if (dataBytes > 0xFFFFFFFFu - 36) return fail(result, "the piece is too long for a WAV file");
    result->size = wavHeaderBytes + dataBytes;
    // The last step that can fail, so a failed rendering leaves no buffer for the caller to free.
    result->wav = static_cast<unsigned char*>(std::malloc(result->size));
    if (result->wav == nullptr) return fail(result, "out of memory for the rendering");
    fillWavHeader(result->wav, static_cast<std::uint32_t>(dataBytes), request->sampleRate);
    // WAV samples are little-endian, as this machine's are.
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(result->wav + wavHeaderBytes, samples.data(), dataBytes);
    result->seconds = static_cast<double>(samples.size() / wavChannels) / request->sampleRate;
    return 1;
}

// Frees with the same C library allocator that velorinRenderWav used; a null pointer does nothing.
extern "C" __attribute__((visibility("default"))) void velorinFreeWav(unsigned char* wav) { std::free(wav); }
