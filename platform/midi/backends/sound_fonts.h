// The system's General MIDI SoundFonts, private to the layer.
#pragma once

#include <array>

// In order of preference: the embedded synthesiser takes the first that is
// a SoundFont, unless VELORIN_SOUNDFONT names another.
inline constexpr std::array<const char*, 9> systemSoundFonts{{
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/FluidR3_GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/TimGM6mb.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf3",
}};
static_assert(std::size(systemSoundFonts) == 9);

// The directories the system's SoundFonts are installed in.
inline constexpr std::array<const char*, 2> soundFontDirectories{{"/usr/share/sounds/sf2", "/usr/share/sounds/sf3"}};

// The SoundFont the synthesiser loads: the one VELORIN_SOUNDFONT names, else
// the first of systemSoundFonts that can be read and is one. Null when there
// is none; *why then says what is wrong with the named one ("cannot be
// read", "is not a SoundFont"), or is null when none is installed.
const char* chosenSoundFont(const char** why);
