// What the command line asks of the MIDI room before any window exists: the
// synthesiser's version, whether a SoundFont can be loaded, and the list of
// outputs a user can choose from.
//
// The ports are listed as the port backend finds them (RtMidi's names for
// ALSA, JACK's own port names), so that each line, pasted as it is, names
// the port it was listed for.
#include <fluidsynth.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/midi/backends.h"
#include "platform/midi/backends/sound_fonts.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/midi_out.h"

namespace {

void listAlsaPorts(std::FILE* out)
{
    if (alsaHasSequencer() == 0) {
        std::fprintf(out, "# ALSA sequencer: not available (no sequencer device)\n");
        return;
    }
    try {
        RtMidiOut midi(RtMidi::LINUX_ALSA, "Velorin");
        const unsigned int count = midi.getPortCount();
        if (count == 0) std::fprintf(out, "# ALSA sequencer: no MIDI input ports\n");
        for (unsigned int i = 0; i < count; i++) std::fprintf(out, "port:%s\n", midi.getPortName(i).c_str());
    } catch (const RtMidiError& error) {
        std::fprintf(out, "# ALSA sequencer: %s\n", error.getMessage().c_str());
    }
}

void listJackPorts(std::FILE* out)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Velorin-list", JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(out, "# JACK: no server is running\n");
        return;
    }
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (ports == nullptr || ports[0] == nullptr) std::fprintf(out, "# JACK: no MIDI input ports\n");
    for (int i = 0; ports != nullptr && ports[i] != nullptr; i++) std::fprintf(out, "port:%s\n", ports[i]);
    jack_free(static_cast<void*>(ports));
    jack_client_close(client);
}

bool isSoundFont(const std::string& path)
{
    const char* why = nullptr;
    return soundFontUsable(path.c_str(), &why) != 0;
}

void listSoundFonts(std::FILE* out)
{
    std::vector<std::string> found;
    for (const char* directory : soundFontDirectories) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            const std::string path = entry.path().string();
            if (isSoundFont(path)) found.push_back(path);
        }
    }
    const char* why = nullptr;
    const std::string chosen = chosenSoundFont(&why);
    if (!chosen.empty() && std::find(found.begin(), found.end(), chosen) == found.end()) found.push_back(chosen);
    std::sort(found.begin(), found.end());
    if (found.empty())
        std::fprintf(out, "# SoundFonts: none in %s (install fluid-soundfont-gm)\n", soundFontPlaces().c_str());
    for (const std::string& path : found)
        std::fprintf(out, "--soundfont=%s%s\n", path.c_str(), path == chosen ? " (default)" : "");
}

} // namespace

const char* midiSynthVersion()
{
    return fluid_version_str();
}

void listMidiOutputs(std::FILE* out)
{
    {
        const QuietSoundLibraries quiet;
        listAlsaPorts(out);
        listJackPorts(out);
    }
    listSoundFonts(out);
    listAudioDrivers(out);
    std::fflush(out);
}
