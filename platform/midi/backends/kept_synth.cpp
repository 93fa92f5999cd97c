// The synthesiser is made and its SoundFont loaded on a thread of its own
// from the program's start. The whole SoundFont is read then, so that no
// program change ever reads the disk on the audio thread.
#include "platform/midi/backends/kept_synth.h"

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

// What the background load found is reported at the open that needs it:
// the load itself says nothing, as the window has nowhere to show it yet.
LoadedSynth* takeKeptSynth(const char* soundFont)
{
    joinSynthLoader();
    if (kept.inUse) return nullptr;
    if (kept.synth == nullptr || std::strcmp(kept.soundFont.data(), soundFont) != 0) {
        if (loadSynth(&kept, soundFont, true) == 0) return nullptr;
    }
    kept.inUse = true;
    return &kept;
}

std::int32_t keptSynthInUse() { return kept.inUse ? 1 : 0; }

std::int32_t isKeptSynth(const LoadedSynth* loaded) { return loaded == &kept ? 1 : 0; }

void returnKeptSynth(LoadedSynth* loaded)
{
    fluid_synth_system_reset(loaded->synth);
    loaded->inUse = false;
}

void startLoadingSynth()
{
    const char* argument = nullptr;
    if (backendOfSetting(configuredOutput().setting.c_str(), &argument) != &synthBackend) return;
    std::lock_guard guard(keptLock);
    if (keptLoader.joinable() || kept.inUse) return;
    // A program that ends while the load runs waits for it on the way out.
    static const bool joinAtExit = std::atexit(joinSynthLoader) == 0;
    (void)joinAtExit;
    keptLoader = std::thread(loadInBackground);
}
