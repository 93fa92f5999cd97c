// The MIDI mapper: midiOutOpen picks the backend the configured setting names,
// midiOutShortMsg decodes the word and hands it on at once, midiOutClose
// ends the notes still sounding and releases the backend.
//
// Devices live in a fixed table that is never freed. A handle is not an
// address but a row and the generation of that row's device: each open
// starts a new generation, so a handle kept after its device closed is
// refused even once another device has opened in the same row. Each device
// has its own lock: the user-interface thread opens and closes, the timer
// thread sends.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

struct MidiDevice {
    std::mutex lock;
    bool taken = false;     // under devicesLock: the row is reserved or open
    bool open = false;      // under lock
    std::uint32_t generation = 0;   // under lock; the one handles of this row must carry
    const MidiBackend* backend = nullptr;
    void* state = nullptr;
    std::array<std::array<bool, keyCount>, channelCount> sounding{};
};

namespace {

std::array<MidiDevice, maxDevices> devices;
std::mutex devicesLock;
std::size_t nextDevice = 0;     // rows are taken in turn
std::uint32_t lastGeneration = 0;   // under devicesLock
bool exitHandlerSet = false;

// The row in the low bits (plus one, so that no handle is null), the
// generation above them.
constexpr unsigned rowBits = 4;
static_assert(maxDevices < (1u << rowBits));

HMIDIOUT handleOf(std::size_t row, std::uint32_t generation)
{
    const auto value = (static_cast<std::uintptr_t>(generation) << rowBits) | (row + 1);
    return reinterpret_cast<HMIDIOUT>(value);
}

// The device a handle names, locked, or null when the handle is not one of
// an open device.
MidiDevice* lockedDevice(HMIDIOUT handle, std::unique_lock<std::mutex>* guard)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::size_t row = (value & ((1u << rowBits) - 1)) - 1;
    if (value == 0 || row >= devices.size()) return nullptr;
    MidiDevice& device = devices[row];
    *guard = std::unique_lock(device.lock);
    if (!device.open || device.generation != (value >> rowBits)) return nullptr;
    return &device;
}

std::size_t takeDevice()
{
    std::lock_guard guard(devicesLock);
    for (std::size_t tried = 0; tried < devices.size(); tried++) {
        const std::size_t row = (nextDevice + tried) % devices.size();
        if (devices[row].taken) continue;
        devices[row].taken = true;
        nextDevice = (row + 1) % devices.size();
        return row;
    }
    return devices.size();
}

void releaseDevice(std::size_t row)
{
    std::lock_guard guard(devicesLock);
    devices[row].taken = false;
}

std::uint32_t newGeneration()
{
    std::lock_guard guard(devicesLock);
    lastGeneration = lastGeneration + 1 == 0 ? 1 : lastGeneration + 1;
    return lastGeneration;
}

} // namespace

const MidiBackend* backendOfSetting(const char* setting, const char** argument)
{
    if (setting[0] == '\0') setting = synthBackend.name;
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

namespace {

void trackNote(MidiDevice& device, const ShortMessage& message)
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
void endSoundingNotes(MidiDevice& device)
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

void closeDevice(MidiDevice& device)
{
    endSoundingNotes(device);
    device.backend->close(device.state);
    device.state = nullptr;
    device.open = false;
}

// The window may close while a piece plays; the program's end then closes
// the device as Stop would.
void closeDevicesAtExit() { midiOutCloseAll(); }

} // namespace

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
    // A release still ringing from the last Play makes way for this one.
    fadeEndingSynths();
    const ConfiguredOutput chosen = configuredOutput();
    const char* argument = nullptr;
    const MidiBackend* backend = backendOfSetting(chosen.setting.c_str(), &argument);
    if (backend == nullptr) {
        reportOpenFailure("unknown %s \"%s\" (synth, synth:FILE.wav, port:NAME or record:FILE.mid)",
                          chosen.settingOrigin.c_str(), chosen.setting.c_str());
        return MMSYSERR_BADDEVICEID;
    }
    const std::size_t row = takeDevice();
    if (row == devices.size()) {
        reportOpenFailure("%zu MIDI devices are open already", devices.size());
        return MMSYSERR_ALLOCATED;
    }
    void* state = nullptr;
    const MMRESULT result = backend->open(argument, &state);
    if (result != MMSYSERR_NOERROR) {
        releaseDevice(row);
        return result;
    }
    MidiDevice& opened = devices[row];
    const std::uint32_t generation = newGeneration();
    {
        std::lock_guard guard(opened.lock);
        opened.backend = backend;
        opened.state = state;
        opened.generation = generation;
        for (auto& keys : opened.sounding) keys.fill(false);
        opened.open = true;
    }
    {
        std::lock_guard guard(devicesLock);
        if (!exitHandlerSet) std::atexit(closeDevicesAtExit);
        exitHandlerSet = true;
    }
    *device = handleOf(row, generation);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD word)
{
    std::unique_lock<std::mutex> guard;
    MidiDevice* device = lockedDevice(handle, &guard);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    ShortMessage message{};
    if (decodeShortMessage(word, &message) == 0) return MMSYSERR_INVALPARAM;
    trackNote(*device, message);
    device->backend->send(device->state, message);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    std::size_t row = devices.size();
    {
        std::unique_lock<std::mutex> guard;
        MidiDevice* device = lockedDevice(handle, &guard);
        if (device == nullptr) return MMSYSERR_INVALHANDLE;
        closeDevice(*device);
        row = static_cast<std::size_t>(device - devices.data());
    }
    releaseDevice(row);
    return MMSYSERR_NOERROR;
}

void midiOutCloseAll()
{
    endSynthsFromNow();
    for (std::size_t row = 0; row < devices.size(); row++) {
        {
            std::lock_guard guard(devices[row].lock);
            if (!devices[row].open) continue;
            closeDevice(devices[row]);
        }
        releaseDevice(row);
    }
    endSynthsNow();
}

std::int32_t openMidiDeviceCount()
{
    std::int32_t count = 0;
    for (MidiDevice& device : devices) {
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
    const MidiBackend* backend = backendOfSetting(setting, &argument);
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
