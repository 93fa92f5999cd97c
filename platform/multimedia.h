// The multimedia operations the playback calls (winmm by its own names):
// MIDI output on the MIDI mapper and one-shot multimedia timers. The mapper
// opens the output named by the environment variable VELORIN_MIDI_OUT:
//   unset, empty or "synth"  the embedded synthesiser (FluidSynth)
//   "synth:FILE.wav"         the same synthesiser rendering into FILE.wav
//   "port:NAME"              the first ALSA, then JACK, output port whose
//                            name contains NAME
//   "record:FILE.mid"        a recorder writing a Standard MIDI File
// The timers run on one dedicated thread, one callback at a time.
#pragma once

#include "platform/win_types.h"

using MMRESULT = UINT;
struct MidiOut;
using HMIDIOUT = MidiOut*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

MMRESULT midiOutOpen(HMIDIOUT* device, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT midiOutShortMsg(HMIDIOUT device, DWORD message);
MMRESULT midiOutClose(HMIDIOUT device);

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Returns the event's identifier, never 0, or 0 when it cannot be set.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT event);
MMRESULT timeKillEvent(UINT timerId);
