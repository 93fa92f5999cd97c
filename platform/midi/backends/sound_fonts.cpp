/*
 * Picks the SoundFont file to load, testing each candidate for read access and then for its
 * format. A configured name is final: if it fails, the result is empty and no system font is
 * tried.
 */
#include "platform/midi/backends/sound_fonts.h"

#include <fluidsynth.h>
#include <unistd.h>

#include "platform/midi/backends.h"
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

std::string soundFontPlaces()
{
    std::string places;
    // The separator goes before every directory but the first.
    for (const char* directory : soundFontDirectories) places += (places.empty() ? "" : " or ") + std::string(directory);
    return places;
}

std::string chosenSoundFont(const char** why)
{
    const std::string named = configuredOutput().soundFont;
    // On failure why keeps the reason soundFontUsable gave.
    if (!named.empty()) return soundFontUsable(named.c_str(), why) != 0 ? named : std::string();
    *why = nullptr;
    for (const SystemSoundFont& row : systemSoundFonts) {
        const std::string path = std::string(soundFontDirectories[row.directory]) + "/" + row.file;
        // Reasons for rejected system fonts stay in this local, so the caller's why remains null
        // when the whole table fails.
        const char* unusable = nullptr;
        if (soundFontUsable(path.c_str(), &unusable) != 0) return path;
    }
    return std::string();
}
