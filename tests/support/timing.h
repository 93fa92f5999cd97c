// Time in the tests: which builds hold the code to time, and what the
// bounds are made of.
//
// What no load can change is asserted in every build: an event never comes
// early, a stamp lies between the clock readings around its send, events
// keep their order. A bound on how late something may come, or on how
// close an interval keeps to another, is asserted in the plain build only
// (timeAsserted): the sanitizers slow every path by a factor that changes
// with the load, so a sanitized build runs the same timing paths for the
// faults they may meet, not for time.
//
// Each bound is the sum of what the code promises and what the measuring
// adds, named here once:
//   - the synthesiser starts a message on the 64-frame block boundary
//     nearest its frame, at 96 kHz: an onset within half a block of its
//     exact place, an interval between two onsets within one block;
//   - an onset finder reads a file to its frame: one frame of the file's
//     rate at each end of an interval;
//   - a send's moment is known to the clock readings around the call: half
//     their distance either way.
// Where the code promises nothing but "as soon as the machine lets it" (a
// timer event after its deadline, a thread's wake-up), the test's own
// slack constant says what a loaded machine is allowed to add.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool timeAsserted = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool timeAsserted = false;
#else
constexpr bool timeAsserted = true;
#endif
#else
constexpr bool timeAsserted = true;
#endif

// The synthesiser's rate and FluidSynth's block (FLUID_BUFSIZE), as the
// MIDI room renders with them.
constexpr double synthRateHz = 96000.0;
constexpr double synthBlockMs = 64 * 1000.0 / synthRateHz;

// What a loaded machine may add to a real-time thread's wake-up (a timer
// event, a render pass): 25 ms, where the timer thread's own figures stay
// under 1 ms on an idle machine (multimedia_bench).
constexpr double wakeUpSlackMs = 25.0;

// The live stream's period (4096 frames at 96 kHz), as the MIDI room asks
// its audio drivers for.
constexpr double livePeriodMs = 4096 * 1000.0 / synthRateHz;

// One frame of a file read at rateHz, in ms.
constexpr double frameMsAt(double rateHz)
{
    return 1000.0 / rateHz;
}
