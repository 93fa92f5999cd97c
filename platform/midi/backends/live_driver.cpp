#include "platform/midi/backends/live_driver.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/midi/backends.h"
#include "platform/midi/backends/fluid_log.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/backends/synth_settings.h"
#include "platform/realtime/realtime.h"

// FluidSynth's audio drivers, tried in this order. PulseAudio also serves
// PipeWire desktops. SDL's audio must be started by its user, not by
// FluidSynth: a row may say how to take and release what its driver needs.
// A driver whose library carries the sound on a thread of its own names it:
// libpulse's client main loop sends what the audio thread has written to
// the server, and with ordinary scheduling on a busy machine it is held up
// past the stream's 43 ms, so the stream runs dry. It gets the audio
// thread's real-time priority as the audio thread does.
struct AudioDriver {
    const char* name;
    int (*take)();
    void (*release)();
    const char* carrierThread;
};

namespace {

//   name          take           release          carrier thread
constexpr std::array<AudioDriver, 4> audioDrivers{{
    {"pulseaudio", nullptr, nullptr, "threaded-ml"},
    {"alsa", nullptr, nullptr, nullptr},
    {"jack", nullptr, nullptr, nullptr},
    {"sdl2", takeSdlAudio, releaseSdlAudio, nullptr},
}};
static_assert(std::size(audioDrivers) == 4);

// Told of each row in turn, with its driver or null when it did not open;
// returns 1 to keep the driver and end the walk, 0 to have it closed.
using DriverSeen = int (*)(void* context, const AudioDriver& row, fluid_audio_driver_t* driver);

// The one walk of the table, for the open and for the listing.
const AudioDriver* walkAudioDrivers(fluid_settings_t* settings, fluid_audio_func_t render, void* data,
                                    DriverSeen seen, void* context)
{
    const QuietFluidLog quietSynth;
    const QuietSoundLibraries quietLibraries;
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.jack.id", "Velorin");
    // FluidSynth's PulseAudio driver would name the stream's role by setting
    // PULSE_PROP_media.role in the environment, on the thread that opens
    // the stream, while others may read the environment; main() sets it
    // before any thread exists instead.
    fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "");
    for (const AudioDriver& row : audioDrivers) {
        fluid_audio_driver_t* driver = nullptr;
        if (fluid_settings_setstr(settings, "audio.driver", row.name) == FLUID_OK &&
            (row.take == nullptr || row.take() != 0)) {
            driver = new_fluid_audio_driver2(settings, render, data);
            if (driver == nullptr && row.release != nullptr) row.release();
        }
        if (seen(context, row, driver) != 0) return &row;
        if (driver == nullptr) continue;
        delete_fluid_audio_driver(driver);
        if (row.release != nullptr) row.release();
    }
    return nullptr;
}

int keepFirst(void* context, const AudioDriver&, fluid_audio_driver_t* driver)
{
    *static_cast<fluid_audio_driver_t**>(context) = driver;
    return driver != nullptr ? 1 : 0;
}

int listRow(void* context, const AudioDriver& row, fluid_audio_driver_t* driver)
{
    std::fprintf(static_cast<std::FILE*>(context), "# audio driver %s: %s\n", row.name,
                 driver != nullptr ? "opens" : "does not open");
    return 0;
}

int renderSilence(void*, int len, int nfx, float* fx[], int nout, float* out[])
{
    for (int i = 0; i < nfx; i++) std::memset(fx[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    for (int i = 0; i < nout; i++) std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    return FLUID_OK;
}

std::string driverNames()
{
    std::string names;
    for (const AudioDriver& row : audioDrivers) names += (names.empty() ? "" : ", ") + std::string(row.name);
    return names;
}

// The live driver opened last: one plays at a time.
std::atomic<LiveDriver*> watchedLive{nullptr};

// On the driver's thread (or JACK's), while the stream plays.
void tellLostStream(const char* message)
{
    LiveDriver* live = watchedLive.load();
    if (live == nullptr || live->lostTold.exchange(1) != 0) return;
    const std::string library = lastLibraryMessage();
    reportOutputFailure("midiOutShortMsg: the sound output (%s) was lost (FluidSynth: %s%s%s); nothing more is heard",
                        live->row->name, message, library.empty() ? "" : "; ", library.c_str());
}

void watchForLostStream(LiveDriver* live)
{
    live->lostTold.store(0);
    watchedLive.store(live);
    watchFluidErrors(tellLostStream);
}

// Off the caller's thread, as for the audio thread: RealtimeKit may take
// a while to answer.
void raiseCarrierThreads(const AudioDriver& row)
{
    if (row.carrierThread == nullptr) return;
    std::array<std::int64_t, 4> tids{};
    const std::size_t count = ordinaryThreadsNamed(row.carrierThread, tids.data(), tids.size());
    for (std::size_t i = 0; i < count; i++) requestRealtimeLater(tids[i], audioThreadPriority, nullptr);
}

}  // namespace

std::int32_t openLiveDriver(fluid_settings_t* settings, fluid_audio_func_t render, void* data, LiveDriver* live)
{
    live->row = walkAudioDrivers(settings, render, data, keepFirst, &live->driver);
    if (live->row != nullptr) {
        raiseCarrierThreads(*live->row);
        watchForLostStream(live);
        return 1;
    }
    reportOpenFailure("no audio driver opened (tried %s)", driverNames().c_str());
    return 0;
}

// What FluidSynth says while its driver closes (a stream lost already, a
// server gone) is not told again.
void closeLiveDriver(LiveDriver* live)
{
    live->lostTold.store(1);
    if (live->driver != nullptr) delete_fluid_audio_driver(live->driver);
    // The driver's threads have ended: none is in tellLostStream any more.
    LiveDriver* watched = live;
    if (watchedLive.compare_exchange_strong(watched, nullptr)) watchFluidErrors(nullptr);
    if (live->row != nullptr && live->row->release != nullptr) live->row->release();
    live->driver = nullptr;
    live->row = nullptr;
}

// Each driver of the table, opened as an open opens it but rendering
// silence, which costs next to nothing.
void listAudioDrivers(std::FILE* out)
{
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return;
    walkAudioDrivers(settings, renderSilence, nullptr, listRow, out);
    delete_fluid_settings(settings);
}
