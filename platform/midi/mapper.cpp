// The MIDI mapper: midiOutOpen picks the backend that VELORIN_MIDI_OUT names,
// midiOutShortMsg decodes the word and hands it on at once, midiOutClose
// ends the notes still sounding and releases the backend.
//
// Devices live in a fixed table that is never freed, so a handle stays a
// valid address after its device has closed and can be refused as closed
// rather than read after it was freed. Each device has its own lock: the
// user-interface thread opens and closes, the timer thread sends.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/midi/backends.h"
#include "platform/midi/midi_out.h"
#include "platform/midi/short_message.h"

namespace {

constexpr std::size_t maxDevices = 8;
constexpr int channelCount = 16;
constexpr int keyCount = 128;
constexpr BYTE releaseVelocity = 64;   // the default of a note-off without one
constexpr BYTE allSoundOff = 120;
constexpr BYTE allNotesOff = 123;

// The backends, tried by the setting's prefix in this order.
//   name      (the row)
constexpr std::array<const MidiBackend*, 3> backends{{
    &synthBackend,    // also the backend of an unset or empty setting
    &portBackend,
    &recordBackend,
}};
static_assert(std::size(backends) == 3);

} // namespace

struct MidiOut {
    std::mutex lock;
    bool taken = false;     // under devicesLock: the row is reserved or open
    bool open = false;      // under lock
    const MidiBackend* backend = nullptr;
    void* state = nullptr;
    std::array<std::array<bool, keyCount>, channelCount> sounding{};
};

namespace {

std::array<MidiOut, maxDevices> devices;
std::mutex devicesLock;
std::size_t nextDevice = 0;     // rows are taken in turn, so a stale handle is refused longer
bool exitHandlerSet = false;

bool isDevice(HMIDIOUT device)
{
    return device != nullptr && !std::less<const MidiOut*>{}(device, devices.data()) &&
           std::less<const MidiOut*>{}(device, devices.data() + devices.size());
}

HMIDIOUT takeDevice()
{
    std::lock_guard guard(devicesLock);
    for (std::size_t tried = 0; tried < devices.size(); tried++) {
        MidiOut& device = devices[(nextDevice + tried) % devices.size()];
        if (device.taken) continue;
        device.taken = true;
        nextDevice = (nextDevice + tried + 1) % devices.size();
        return &device;
    }
    return nullptr;
}

void releaseDevice(HMIDIOUT device)
{
    std::lock_guard guard(devicesLock);
    device->taken = false;
}

// Finds the row whose name the setting starts with, followed by ':' or
// nothing; argument is then what follows the ':', or null for nothing.
const MidiBackend* backendFor(const char* setting, const char** argument)
{
    for (const MidiBackend* backend : backends) {
        const std::size_t length = std::strlen(backend->name);
        if (std::strncmp(setting, backend->name, length) != 0) continue;
        if (setting[length] == '\0' || setting[length] == ':') {
            *argument = setting[length] == ':' ? setting + length + 1 : nullptr;
            return backend;
        }
    }
    return nullptr;
}

void trackNote(MidiOut& device, const ShortMessage& message)
{
    const int kind = message.status & 0xF0;
    const int channel = message.status & 0x0F;
    if (kind == 0x90 || kind == 0x80) device.sounding[channel][message.data1] = kind == 0x90 && message.data2 > 0;
    if (kind == 0xB0 && (message.data1 == allSoundOff || message.data1 == allNotesOff))
        device.sounding[channel].fill(false);
    if (message.status == 0xFF)
        for (auto& keys : device.sounding) keys.fill(false);
}

// A note-off for every note this device started and did not end, so that
// closing never leaves a note sounding on an external instrument.
void endSoundingNotes(MidiOut& device)
{
    for (int channel = 0; channel < channelCount; channel++) {
        for (int key = 0; key < keyCount; key++) {
            if (!device.sounding[channel][key]) continue;
            const ShortMessage noteOff{static_cast<BYTE>(0x80 | channel), static_cast<BYTE>(key),
                                       releaseVelocity, 3};
            device.backend->send(device.state, noteOff);
            device.sounding[channel][key] = false;
        }
    }
}

// The window may close while a piece plays; the program's end then closes
// the device as Stop would. A fatal error report leaves by _Exit and skips
// this, as it skips every other exit handler.
void closeDevicesAtExit()
{
    for (MidiOut& device : devices) midiOutClose(&device);
}

} // namespace

void reportOpenFailure(const char* format, ...)
{
    std::array<char, 512> reason{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(reason.data(), reason.size(), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "midiOutOpen: %s\n", reason.data());
    std::fflush(stderr);
}

MMRESULT midiOutOpen(HMIDIOUT* device, UINT deviceId, DWORD_PTR callback, DWORD_PTR /*instance*/,
                     DWORD flags)
{
    if (device == nullptr) return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (deviceId != MIDI_MAPPER) {
        reportOpenFailure("no MIDI output %u; only the MIDI mapper is offered", deviceId);
        return MMSYSERR_BADDEVICEID;
    }
    if (flags != CALLBACK_NULL || callback != 0) {
        reportOpenFailure("callbacks are not supported");
        return MMSYSERR_INVALPARAM;
    }
    const char* setting = std::getenv("VELORIN_MIDI_OUT");
    if (setting == nullptr) setting = "";
    const char* argument = nullptr;
    const MidiBackend* backend = backendFor(setting[0] == '\0' ? "synth" : setting, &argument);
    if (backend == nullptr) {
        reportOpenFailure("unknown VELORIN_MIDI_OUT \"%s\" (synth, synth:FILE.wav, port:NAME or record:FILE.mid)",
                          setting);
        return MMSYSERR_BADDEVICEID;
    }
    HMIDIOUT opened = takeDevice();
    if (opened == nullptr) {
        reportOpenFailure("%zu MIDI devices are open already", devices.size());
        return MMSYSERR_ALLOCATED;
    }
    void* state = nullptr;
    const MMRESULT result = backend->open(argument, &state);
    if (result != MMSYSERR_NOERROR) {
        releaseDevice(opened);
        return result;
    }
    {
        std::lock_guard guard(opened->lock);
        opened->backend = backend;
        opened->state = state;
        for (auto& keys : opened->sounding) keys.fill(false);
        opened->open = true;
    }
    {
        std::lock_guard guard(devicesLock);
        if (!exitHandlerSet) std::atexit(closeDevicesAtExit);
        exitHandlerSet = true;
    }
    *device = opened;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT device, DWORD word)
{
    if (!isDevice(device)) return MMSYSERR_INVALHANDLE;
    std::lock_guard guard(device->lock);
    if (!device->open) return MMSYSERR_INVALHANDLE;
    ShortMessage message{};
    if (decodeShortMessage(word, &message) == 0) return MMSYSERR_INVALPARAM;
    trackNote(*device, message);
    device->backend->send(device->state, message);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT device)
{
    if (!isDevice(device)) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard guard(device->lock);
        if (!device->open) return MMSYSERR_INVALHANDLE;
        endSoundingNotes(*device);
        device->backend->close(device->state);
        device->state = nullptr;
        device->open = false;
    }
    releaseDevice(device);
    return MMSYSERR_NOERROR;
}

std::int32_t openMidiDeviceCount()
{
    std::int32_t count = 0;
    for (MidiOut& device : devices) {
        std::lock_guard guard(device.lock);
        count += device.open ? 1 : 0;
    }
    return count;
}

// Only what the setting's form says is checked: whether a port of that name
// is there, or a synthesiser plays, is known only at the open.
int midiOutSettingUsable(const char* setting, const char** why)
{
    const char* argument = nullptr;
    const MidiBackend* backend = backendFor(setting[0] == '\0' ? "synth" : setting, &argument);
    if (backend == nullptr) {
        *why = "is none of synth, synth:FILE.wav, port:NAME, record:FILE.mid";
        return 0;
    }
    const bool namesFile = (backend == &synthBackend && argument != nullptr) || backend == &recordBackend;
    if (!namesFile) return 1;
    if (argument == nullptr || argument[0] == '\0') {
        *why = "names no file";
        return 0;
    }
    const char* slash = std::strrchr(argument, '/');
    const std::string directory = slash == nullptr ? "." : slash == argument ? "/" : std::string(argument, slash);
    struct stat info{};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *why = "names a file in a directory that does not exist";
        return 0;
    }
    if (access(directory.c_str(), W_OK) != 0) {
        *why = "names a file in a directory that may not be written";
        return 0;
    }
    return 1;
}
