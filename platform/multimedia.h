// The multimedia operations the playback calls (winmm by its own names):
// MIDI output on the MIDI mapper and one-shot multimedia timers. The mapper
// opens the output named by the environment variable VELORIN_MIDI_OUT:
//   unset, empty or "synth"  the embedded synthesiser (FluidSynth) with the
//                            SoundFont VELORIN_SOUNDFONT names, else the
//                            system's General MIDI one, playing through the
//                            first of PulseAudio, ALSA, JACK, SDL that opens
//   "synth:FILE.wav"         the same synthesiser rendering into FILE.wav in
//                            real time: the file lasts as long as the device
//                            was open, each message at the moment it was sent
//   "port:NAME"              the first ALSA, then JACK, MIDI input port
//                            whose name contains NAME ("port": any port)
//   "record:FILE.mid"        a recorder writing, at close, a Standard MIDI
//                            File (format 0, ticks of 0.1 ms) of every
//                            channel message with the time it was sent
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

// Opens the output that VELORIN_MIDI_OUT names, read at this call. Only
// MIDI_MAPPER is offered (any other id: MMSYSERR_BADDEVICEID) and only
// CALLBACK_NULL. On failure *device is null, the result is not 0 and one
// line starting with "midiOutOpen: " on stderr names the reason. Call it
// from the user-interface thread; it may take a moment (the synthesiser
// loads its SoundFont).
MMRESULT midiOutOpen(HMIDIOUT* device, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
// Sends the message in the word's low three bytes at once: the status byte
// (status and channel) lowest, then the two data bytes. Safe from any
// thread, the timer thread included. A null or closed handle gives
// MMSYSERR_INVALHANDLE; a word without a status byte MMSYSERR_INVALPARAM.
MMRESULT midiOutShortMsg(HMIDIOUT device, DWORD message);
// Ends every note this device started and did not end (a note-off, status
// 0x80 with the channel and velocity 64, for each), then releases the
// output. Devices still open when the program ends are closed the same way
// on the way out (not after _Exit).
MMRESULT midiOutClose(HMIDIOUT device);

// Periods from 1 ms to 1000000 ms; a size below sizeof(TIMECAPS) gives
// TIMERR_NOCANDO.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
// Counted per period: every timeEndPeriod must match an earlier
// timeBeginPeriod of the same period (else TIMERR_NOCANDO). While any
// period is raised the timer thread runs with the least timer slack.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Sets a one-shot event: the procedure is called once, on the timer thread,
// at the moment of this call plus delay milliseconds, never earlier.
// Callbacks run one at a time; events due together run in the order set.
// Returns the event's identifier, never 0, or 0 when it cannot be set: a
// null procedure, a delay or resolution above 1000000 ms, or TIME_PERIODIC,
// which is not offered. A delay of 0 fires as soon as the thread is free.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT event);
// Cancels a pending event. TIMERR_NOERROR: the event was pending and its
// procedure will never be called. MMSYSERR_INVALPARAM: there was nothing to
// cancel: the identifier is unknown, already killed, or its callback has
// been taken to run (it may be running now, or done). It never waits for a
// callback, so it may be called from any thread, from inside a callback
// (its own event included) and while a callback waits for the calling
// thread.
MMRESULT timeKillEvent(UINT timerId);
