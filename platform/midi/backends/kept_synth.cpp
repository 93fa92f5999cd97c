// The synthesiser is made and its SoundFont loaded on a thread of its own
// from the program's start. The whole SoundFont is read then, so that no
// program change ever reads the disk on the audio thread.
#include "platform/midi/backends/kept_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/fluid_log.h"
#include "platform/midi/backends/sound_fonts.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/backends/synth_settings.h"

namespace {

// The loader thread owns kept until it is joined; after that kept is the
// user-interface thread's.
std::mutex keptLock;
LoadedSynth kept{};
std::thread keptLoader;
std::atomic<bool> keptHeld{false};

}  // namespace

void joinSynthLoader()
{
    std::lock_guard guard(keptLock);
    if (keptLoader.joinable()) keptLoader.join();
}

namespace {

void loadInBackground()
{
    const std::string soundFont = findSoundFont(false);
    if (soundFont.empty()) return;
    if (kept.synth != nullptr && std::strcmp(kept.soundFont.data(), soundFont.c_str()) == 0) return;
    loadSynth(&kept, soundFont.c_str(), false);
}

}  // namespace

std::string findSoundFont(bool report)
{
    const char* why = nullptr;
    std::string soundFont = chosenSoundFont(&why);
    if (!soundFont.empty() || !report) return soundFont;
    const ConfiguredOutput chosen = configuredOutput();
    if (why != nullptr)
        reportOpenFailure("%s named by %s %s", chosen.soundFont.c_str(), chosen.soundFontOrigin.c_str(), why);
    else
        reportOpenFailure("no General MIDI SoundFont in %s (install fluid-soundfont-gm, or name one in %s)",
                          soundFontPlaces().c_str(), chosen.soundFontOrigin.c_str());
    return soundFont;
}

void releaseLoaded(LoadedSynth* loaded)
{
    if (loaded->synth != nullptr) delete_fluid_synth(loaded->synth);
    if (loaded->settings != nullptr) delete_fluid_settings(loaded->settings);
    loaded->synth = nullptr;
    loaded->settings = nullptr;
    loaded->soundFont[0] = '\0';
}

std::int32_t loadSynth(LoadedSynth* loaded, const char* soundFont, bool report)
{
    const QuietFluidLog quietSynth;
    const QuietSoundLibraries quietLibraries;   // the loader's GLib warnings on a damaged file
    releaseLoaded(loaded);
    loaded->settings = newSynthSettings();
    if (loaded->settings == nullptr) return 0;
    loaded->synth = new_fluid_synth(loaded->settings);
    if (loaded->synth == nullptr) {
        if (report) reportOpenFailure("cannot create the synthesiser%s", fluidReason().c_str());
        releaseLoaded(loaded);
        return 0;
    }
    if (fluid_synth_sfload(loaded->synth, soundFont, 1) == FLUID_FAILED) {
        if (report) reportOpenFailure("cannot load the SoundFont %s%s", soundFont, fluidReasonWithLibrary().c_str());
        releaseLoaded(loaded);
        return 0;
    }
    std::snprintf(loaded->soundFont.data(), loaded->soundFont.size(), "%s", soundFont);
    return 1;
}

// What the background load found is reported at the open that needs it
// (it loads again, and says why it cannot): the load itself says nothing,
// as the window has nowhere to show it yet.
LoadedSynth* keptSynth()
{
    joinSynthLoader();
    return &kept;
}

void setKeptSynthHeld(bool held) { keptHeld.store(held); }

std::int32_t synthHolds(const LoadedSynth* loaded, const char* soundFont)
{
    return loaded->synth != nullptr && std::strcmp(loaded->soundFont.data(), soundFont) == 0 ? 1 : 0;
}

// The reset ends the voices but not what the effects still hold of them
// (the reverb of a release that was faded out): that is rendered away
// here, unheard, so that the next Play starts from silence.
void resetSynth(LoadedSynth* loaded)
{
    constexpr int chunkFrames = 1024;
    constexpr float silenceFloor = 3.1623e-5f;   // -90 dBFS
    constexpr auto quietFrames = static_cast<std::int64_t>(synthSampleRate / 20);   // 50 ms
    constexpr auto longestFrames = static_cast<std::int64_t>(synthSampleRate * 3);
    fluid_synth_system_reset(loaded->synth);
    std::array<float, chunkFrames> left{};
    std::array<float, chunkFrames> right{};
    std::int64_t quiet = 0;
    for (std::int64_t rendered = 0; quiet < quietFrames && rendered < longestFrames; rendered += chunkFrames) {
        fluid_synth_write_float(loaded->synth, chunkFrames, left.data(), 0, 1, right.data(), 0, 1);
        loaded->frames += chunkFrames;
        float peak = 0;
        for (int i = 0; i < chunkFrames; i++)
            peak = std::max({peak, std::fabs(left[static_cast<std::size_t>(i)]), std::fabs(right[static_cast<std::size_t>(i)])});
        quiet = peak < silenceFloor ? quiet + chunkFrames : 0;
    }
}

void startLoadingSynth()
{
    const char* argument = nullptr;
    if (backendOfSetting(configuredOutput().setting.c_str(), &argument) != &synthBackend) return;
    std::lock_guard guard(keptLock);
    if (keptLoader.joinable() || keptHeld.load()) return;
    // A program that ends while the load runs waits for it on the way out.
    static const bool joinAtExit = std::atexit(joinSynthLoader) == 0;
    (void)joinAtExit;
    keptLoader = std::thread(loadInBackground);
}
