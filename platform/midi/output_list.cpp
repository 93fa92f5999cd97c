// What the command line asks of the MIDI room before any window exists: the
// synthesiser's version, whether a SoundFont can be loaded, and the list of
// outputs a user can choose from.
//
// The ports are listed as the port backend finds them (RtMidi's names for
// ALSA, JACK's own port names), so that each line, pasted as it is, names
// the port it was listed for.
#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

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

// fluid_is_soundfont says on stderr, in its own words, why a file is none;
// the answers here say it in one line of their own.
struct QuietFluidLog {
    QuietFluidLog()
    {
        for (int level = 0; level < LAST_LOG_LEVEL; level++) fluid_set_log_function(level, nullptr, nullptr);
    }
    ~QuietFluidLog()
    {
        for (int level = 0; level < LAST_LOG_LEVEL; level++)
            fluid_set_log_function(level, fluid_default_log_function, nullptr);
    }
    QuietFluidLog(const QuietFluidLog&) = delete;
    QuietFluidLog& operator=(const QuietFluidLog&) = delete;
};

void listAlsaPorts(std::FILE* out)
{
    snd_seq_t* probe = nullptr;
    if (snd_seq_open(&probe, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        std::fprintf(out, "# ALSA sequencer: not available (no sequencer device)\n");
        return;
    }
    snd_seq_close(probe);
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
    const QuietFluidLog quiet;
    return access(path.c_str(), R_OK) == 0 && fluid_is_soundfont(path.c_str()) != 0;
}

// The one the synthesiser's open would take, chosen by the same rule.
std::string defaultSoundFont()
{
    const char* chosen = std::getenv("VELORIN_SOUNDFONT");
    if (chosen != nullptr && chosen[0] != '\0') return isSoundFont(chosen) ? chosen : "";
    for (const char* path : systemSoundFonts)
        if (isSoundFont(path)) return path;
    return {};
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
    const std::string chosen = defaultSoundFont();
    if (!chosen.empty() && std::find(found.begin(), found.end(), chosen) == found.end()) found.push_back(chosen);
    std::sort(found.begin(), found.end());
    if (found.empty())
        std::fprintf(out, "# SoundFonts: none in /usr/share/sounds/sf2 or sf3 (install fluid-soundfont-gm)\n");
    for (const std::string& path : found)
        std::fprintf(out, "--soundfont=%s%s\n", path.c_str(), path == chosen ? " (default)" : "");
}

} // namespace

const char* midiSynthVersion()
{
    return fluid_version_str();
}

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
