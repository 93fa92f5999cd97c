// The external port backend ("port:NAME"): the first MIDI output port of the
// ALSA sequencer, then of JACK, whose name contains NAME, through RtMidi.
//
// Each API is asked for by name: asking RtMidi for none gives up when ALSA
// has no sequencer instead of going on to JACK. JACK is looked at only when
// a server answers, and ALSA only when it has a sequencer, because RtMidi
// writes its own message to stderr about either one missing.
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <array>
#include <memory>
#include <string>

#include "platform/midi_backends.h"
#include "platform/sound_libraries.h"

namespace {

struct MidiApi {
    RtMidi::Api api;
    const char* name;
    bool (*reachable)(std::string* why);
};

bool alsaReachable(std::string* why)
{
    snd_seq_t* probe = nullptr;
    if (snd_seq_open(&probe, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
        *why = "no sequencer";
        return false;
    }
    snd_seq_close(probe);
    return true;
}

bool jackReachable(std::string* why)
{
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("velorin-probe", JackNoStartServer, &status);
    if (probe == nullptr) {
        *why = "no server";
        return false;
    }
    jack_client_close(probe);
    return true;
}

//   api                  name    reachable
const std::array<MidiApi, 2> midiApis{{
    {RtMidi::LINUX_ALSA, "ALSA", alsaReachable},
    {RtMidi::UNIX_JACK, "JACK", jackReachable},
}};

struct Port {
    std::unique_ptr<RtMidiOut> out;
};

// While a port is looked for, RtMidi's errors come here rather than to
// stderr and an exception; after the open, they are not worth a line each
// on the timer thread.
void keepRtMidiError(RtMidiError::Type, const std::string& text, void* why)
{
    *static_cast<std::string*>(why) = text;
}

void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiOut> openMatching(const MidiApi& api, const std::string& wanted, std::string* why)
{
    if (!api.reachable(why)) return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(api.api, "Velorin");
        if (out->getCurrentApi() != api.api) {
            *why = "not built into RtMidi";
            return nullptr;
        }
        out->setErrorCallback(keepRtMidiError, why);
        const unsigned int count = out->getPortCount();
        for (unsigned int i = 0; i < count; i++) {
            if (out->getPortName(i).find(wanted) == std::string::npos) continue;
            out->openPort(i, "Velorin out");
            if (!out->isPortOpen()) return nullptr;
            out->setErrorCallback(ignoreRtMidiError, nullptr);
            return out;
        }
        if (why->empty()) *why = count == 0 ? "no output ports" : "no matching port";
    } catch (const RtMidiError& error) {
        *why = error.getMessage();
    }
    return nullptr;
}

MMRESULT openPort(const char* argument, void** state)
{
    const QuietSoundLibraries quiet;
    std::string reasons;
    for (const MidiApi& api : midiApis) {
        std::string why;
        std::unique_ptr<RtMidiOut> out = openMatching(api, argument, &why);
        if (out != nullptr) {
            *state = new Port{std::move(out)};
            return MMSYSERR_NOERROR;
        }
        reasons += std::string(reasons.empty() ? "" : "; ") + api.name + ": " + why;
    }
    reportOpenFailure("no MIDI output port whose name contains \"%s\" (%s)", argument, reasons.c_str());
    return MMSYSERR_NODRIVER;
}

void sendToPort(void* state, const ShortMessage& message)
{
    const std::array<unsigned char, 3> bytes{message.status, message.data1, message.data2};
    static_cast<Port*>(state)->out->sendMessage(bytes.data(), message.length);
}

void closePort(void* state) { delete static_cast<Port*>(state); }

} // namespace

const MidiBackend portBackend{"port", openPort, sendToPort, closePort};
