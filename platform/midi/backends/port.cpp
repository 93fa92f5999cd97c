// The external port backend ("port:NAME"): the first MIDI output port of the
// ALSA sequencer, then of JACK, whose name contains NAME, through RtMidi.
//
// Each API is asked for by name: asking RtMidi for none gives up when ALSA
// has no sequencer instead of going on to JACK. ALSA is looked at only when
// it has a sequencer and JACK only when a server answers, because RtMidi
// writes its own message to stderr about either one missing.
#include <rtmidi/RtMidi.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "platform/midi/backends.h"
#include "platform/midi/backends/port_jack.h"
#include "platform/midi/backends/sound_libraries.h"

namespace {

struct Port {
    std::unique_ptr<RtMidiOut> out;
    JackWatch* watch;   // JACK only: the server's cycles, to let the last messages out
    std::string name;   // the port as RtMidi named it, for the failure's line
    std::atomic<bool> failureTold;
};

// While a port is looked for, RtMidi's errors come here rather than to
// stderr and an exception.
void keepRtMidiError(RtMidiError::Type, const std::string& text, void* why)
{
    *static_cast<std::string*>(why) = text;
}

// After the open an error of RtMidi's comes from a send, on the timer
// thread: the port has gone (or its server). It is told once; the playback
// goes on.
void tellRtMidiError(RtMidiError::Type, const std::string& text, void* state)
{
    auto* port = static_cast<Port*>(state);
    if (port->failureTold.exchange(true)) return;
    reportOutputFailure("midiOutShortMsg: cannot send to the MIDI port %s: %s", port->name.c_str(), text.c_str());
}

// ALSA connects a subscription at once, so RtMidi's own search by port
// number serves.
std::unique_ptr<RtMidiOut> openAlsaPort(const std::string& wanted, JackWatch**, std::string* why)
{
    if (alsaHasSequencer() == 0) {
        *why = "no sequencer";
        return nullptr;
    }
    auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Velorin");
    if (out->getCurrentApi() != RtMidi::LINUX_ALSA) {
        *why = "not built into RtMidi";
        return nullptr;
    }
    out->setErrorCallback(keepRtMidiError, why);
    const unsigned int count = out->getPortCount();
    for (unsigned int i = 0; i < count; i++) {
        if (out->getPortName(i).find(wanted) == std::string::npos) continue;
        out->openPort(i, "Velorin out");
        return out->isPortOpen() ? std::move(out) : nullptr;
    }
    if (why->empty()) *why = count == 0 ? "no output ports" : "no matching port";
    return nullptr;
}

// JACK's ports come and go while others run, so a port number can name
// another port by the time RtMidi connects to it. Our port is made without
// a connection and connected by name (port_jack.cpp).
std::unique_ptr<RtMidiOut> openJackPort(const std::string& wanted, JackWatch** watch, std::string* why)
{
    *watch = openJackWatch(wanted, why);
    if (*watch == nullptr) return nullptr;
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, jackClientName(*watch));
    if (out->getCurrentApi() != RtMidi::UNIX_JACK) {
        *why = "not built into RtMidi";
        return nullptr;
    }
    out->setErrorCallback(keepRtMidiError, why);
    out->openVirtualPort(jackPortName);   // RtMidi reports a failure through keepRtMidiError
    if (!why->empty() || connectJackTarget(*watch, why) == 0) return nullptr;
    return out;
}

struct MidiApi {
    const char* name;
    std::unique_ptr<RtMidiOut> (*open)(const std::string& wanted, JackWatch** watch, std::string* why);
};

//   name    open
constexpr std::array<MidiApi, 2> midiApis{{
    {"ALSA", openAlsaPort},
    {"JACK", openJackPort},
}};
static_assert(std::size(midiApis) == 2);

// The bare "port" takes the first port of any name.
MMRESULT openPort(const char* argument, void** state)
{
    const char* wanted = argument != nullptr ? argument : "";
    const QuietSoundLibraries quiet;
    std::string reasons;
    for (const MidiApi& api : midiApis) {
        std::string why;
        std::unique_ptr<RtMidiOut> out;
        JackWatch* watch = nullptr;
        try {
            out = api.open(wanted, &watch, &why);
        } catch (const RtMidiError& error) {
            why = error.getMessage();
        }
        if (out == nullptr && watch != nullptr) closeJackWatch(watch);
        if (out != nullptr) {
            auto* port = new Port{std::move(out), watch, {}, {false}};
            port->name = watch != nullptr ? jackTarget(watch) : std::string(api.name) + " port \"" + wanted + "\"";
            port->out->setErrorCallback(tellRtMidiError, port);
            *state = port;
            return MMSYSERR_NOERROR;
        }
        reasons += std::string(reasons.empty() ? "" : "; ") + api.name + ": " + why;
    }
    reportOpenFailure("no MIDI output port whose name contains \"%s\" (%s)", wanted, reasons.c_str());
    return MMSYSERR_NODRIVER;
}

void sendToPort(void* state, const ShortMessage& message)
{
    const std::array<unsigned char, 3> bytes{message.status, message.data1, message.data2};
    static_cast<Port*>(state)->out->sendMessage(bytes.data(), message.length);
}

// RtMidi's close of a JACK port waits up to a second for a cycle of the
// server; once the server has gone no cycle comes. Such ports are kept
// here, never closed, rather than make the next Play (or the program's
// end) wait; a few of them, then they are closed after all.
constexpr std::size_t abandonedCapacity = 8;
std::array<RtMidiOut*, abandonedCapacity> abandonedPorts{};
std::size_t abandonedCount = 0;

void closePort(void* state)
{
    auto* port = static_cast<Port*>(state);
    if (port->watch != nullptr) drainJackPort(port->watch);
    if (port->watch != nullptr && jackServerGone(port->watch) != 0 && abandonedCount < abandonedCapacity)
        abandonedPorts[abandonedCount++] = port->out.release();
    port->out.reset();
    if (port->watch != nullptr) closeJackWatch(port->watch);
    delete port;
}

} // namespace

const MidiBackend portBackend{"port", openPort, sendToPort, closePort};
