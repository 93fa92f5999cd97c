// The system's General MIDI SoundFonts, private to the layer.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// The directories the system's SoundFonts are installed in.
inline constexpr std::array<const char*, 2> soundFontDirectories{{"/usr/share/sounds/sf2", "/usr/share/sounds/sf3"}};

// A SoundFont of the system's: a file in one of soundFontDirectories.
struct SystemSoundFont {
    std::size_t directory;
    const char* file;
};

// In order of preference: the embedded synthesiser takes the first that is
// a SoundFont, unless the configured choice names another.
//   directory  file
inline constexpr std::array<SystemSoundFont, 9> systemSoundFonts{{
    {0, "default-GM.sf2"},
    {1, "default-GM.sf3"},
    {0, "default-GM.sf3"},
    {0, "FluidR3_GM.sf2"},
    {1, "FluidR3_GM.sf3"},
    {0, "FluidR3_GM.sf3"},
    {0, "TimGM6mb.sf2"},
    {1, "TimGM6mb.sf3"},
    {0, "TimGM6mb.sf3"},
}};
static_assert(std::size(systemSoundFonts) == 9);

// The directories, for a message: "/usr/share/sounds/sf2 or ...".
std::string soundFontPlaces();

// The SoundFont the synthesiser loads: the one the configured choice names,
// else the first of systemSoundFonts that can be read and is one. Empty
// when there is none; *why then says what is wrong with the named one
// ("cannot be read", "is not a SoundFont"), or is null when none is
// installed.
std::string chosenSoundFont(const char** why);
