/*
 * Puts the caller's sample rate and the shared gain on existing settings, leaving the audio period
 * settings untouched.
 */
#include "platform/midi/backends/synth_settings.h"

void applySynthSettings(fluid_settings_t* settings, double sampleRate)
{
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 0);
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings, "synth.gain", synthGain);
}
