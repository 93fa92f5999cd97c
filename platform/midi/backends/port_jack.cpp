#include "platform/midi/backends/port_jack.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/steady_clock.h"

struct JackWatch {
    jack_client_t* client;
    std::atomic<int> cycles;
    std::atomic<bool> serverGone;
    bool counting;             // activated: cycles are counted
    std::string clientName;    // for our port
    std::string target;        // the input to connect to
    jack_port_t* targetPort;   // the same, as libjack names it
    std::atomic<bool> targetGone;
};

namespace {

constexpr std::int64_t settleTimeoutNs = 2000000000;
// A Play after Stop waits for the close; the last messages are not worth
// more than this. Two cycles of a server take 3 to 50 ms. Under
// ThreadSanitizer every client's cycle runs many times slower, and the
// bound with it.
#if defined(__SANITIZE_THREAD__)
constexpr int sanitizerSlowdown = 20;
#else
constexpr int sanitizerSlowdown = 1;
#endif
constexpr std::int64_t drainTimeoutNs = 100000000LL * sanitizerSlowdown;

std::atomic<int> nextClient{0};

int countCycle(jack_nframes_t, void* cycles)
{
    static_cast<std::atomic<int>*>(cycles)->fetch_add(1);
    return 0;
}

void waitForCycles(const JackWatch& watch, int count, std::int64_t deadlineNs)
{
    if (!watch.counting) return;
    const int seen = watch.cycles.load();
    while (watch.cycles.load() < seen + count && steadyNowNs() < deadlineNs && !watch.serverGone.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Called on a thread of libjack's when the server has gone (or dropped us).
void onServerGone(jack_status_t, const char* reason, void* argument)
{
    auto* watch = static_cast<JackWatch*>(argument);
    if (watch->serverGone.exchange(true)) return;
    const std::string library = lastLibraryMessage();
    reportOutputFailure("midiOutShortMsg: the JACK server went away (%s%s%s); nothing more reaches %s",
                        reason != nullptr && reason[0] != '\0' ? reason : "no reason given",
                        library.empty() ? "" : "; ", library.c_str(), watch->target.c_str());
}

// Called on a thread of libjack's when a port goes: once the input we send
// to has gone (its client ended, or removed it), nothing we send reaches
// anything. libjack names a port by its number both here and in
// jack_port_by_name, so the two compare.
void onPortRegistration(jack_port_id_t port, int registered, void* argument)
{
    auto* watch = static_cast<JackWatch*>(argument);
    if (registered != 0 || jack_port_by_id(watch->client, port) != watch->targetPort) return;
    if (watch->targetGone.exchange(true) || watch->serverGone.load()) return;
    reportOutputFailure("midiOutShortMsg: the MIDI port %s went away (its client ended or removed it); "
                        "nothing more reaches it",
                        watch->target.c_str());
}

bool connectedTo(jack_client_t* client, jack_port_t* target, const std::string& ours)
{
    const char** connections = jack_port_get_all_connections(client, target);
    bool found = false;
    for (int i = 0; connections != nullptr && connections[i] != nullptr; i++)
        found = found || ours == connections[i];
    jack_free(static_cast<void*>(connections));
    return found;
}

std::string firstInputContaining(jack_client_t* client, const std::string& wanted)
{
    std::string found;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    for (int i = 0; ports != nullptr && ports[i] != nullptr && found.empty(); i++)
        if (std::strstr(ports[i], wanted.c_str()) != nullptr) found = ports[i];
    jack_free(static_cast<void*>(ports));
    return found;
}

} // namespace

JackWatch* openJackWatch(const std::string& wanted, std::string* why)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("Velorin-watch", JackNoStartServer, &status);
    if (client == nullptr) {
        *why = "no server";
        return nullptr;
    }
    auto* watch =
        new JackWatch{client, {0}, {false}, false, {}, firstInputContaining(client, wanted), nullptr, {false}};
    if (watch->target.empty()) {
        *why = "no matching port";
        closeJackWatch(watch);
        return nullptr;
    }
    watch->clientName = "Velorin-" + std::to_string(getpid()) + "-" + std::to_string(nextClient.fetch_add(1));
    watch->targetPort = jack_port_by_name(client, watch->target.c_str());
    jack_on_info_shutdown(client, onServerGone, watch);
    jack_set_port_registration_callback(client, onPortRegistration, watch);
    watch->counting = jack_set_process_callback(client, countCycle, &watch->cycles) == 0 && jack_activate(client) == 0;
    return watch;
}

const std::string& jackClientName(const JackWatch* watch) { return watch->clientName; }

const std::string& jackTarget(const JackWatch* watch) { return watch->target; }

// JACK puts a new connection into its graph for a later cycle; what our
// port sends before that goes nowhere. So wait until the graph shows the
// connection and the watch has then seen two cycles begin.
int connectJackTarget(JackWatch* watch, std::string* why)
{
    const std::string ours = watch->clientName + ":" + jackPortName;
    jack_port_t* input = jack_port_by_name(watch->client, watch->target.c_str());
    const int connected = input != nullptr ? jack_connect(watch->client, ours.c_str(), watch->target.c_str()) : -1;
    if (connected != 0 && connected != EEXIST) {
        *why = input == nullptr ? "the port " + watch->target + " went away" : "cannot connect to " + watch->target;
        return 0;
    }
    const std::int64_t deadlineNs = steadyNowNs() + settleTimeoutNs;
    while (watch->counting && !connectedTo(watch->client, input, ours) && steadyNowNs() < deadlineNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitForCycles(*watch, 2, deadlineNs);
    return 1;
}

int jackServerGone(const JackWatch* watch) { return watch->serverGone.load() ? 1 : 0; }

void drainJackPort(JackWatch* watch) { waitForCycles(*watch, 2, steadyNowNs() + drainTimeoutNs); }

void closeJackWatch(JackWatch* watch)
{
    jack_client_close(watch->client);
    delete watch;
}
