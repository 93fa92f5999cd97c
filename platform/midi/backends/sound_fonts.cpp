#include "platform/midi/backends/sound_fonts.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/midi/backends/fluid_log.h"
#include "platform/midi/midi_out.h"

// Checked here: FluidSynth hands any other file to its DLS loader, which
// complains on stderr in its own words.
int soundFontUsable(const char* path, const char** why)
{
    const QuietFluidLog quiet;
    if (access(path, R_OK) != 0) {
        *why = "cannot be read";
        return 0;
    }
    if (fluid_is_soundfont(path) == 0) {
        *why = "is not a SoundFont";
        return 0;
    }
    return 1;
}

const char* chosenSoundFont(const char** why)
{
    const char* named = std::getenv("VELORIN_SOUNDFONT");
    if (named != nullptr && named[0] != '\0') return soundFontUsable(named, why) != 0 ? named : nullptr;
    *why = nullptr;
    for (const char* path : systemSoundFonts) {
        const char* unusable = nullptr;
        if (soundFontUsable(path, &unusable) != 0) return path;
    }
    return nullptr;
}
