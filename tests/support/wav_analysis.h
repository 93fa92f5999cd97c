// Reads a RIFF WAVE file and finds in it what a listener would: where notes
// begin (an energy envelope in short frames) and which pitch a held note has
// (the YIN difference function). For checking the real synthesiser's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WavAudio {
    int sampleRate = 0;
    std::vector<float> samples;   // mono: the channels averaged, -1..1
};

// PCM 16, 24 or 32 bit, or 32-bit float, any channel count. False with the
// reason in error when the file cannot be read.
bool readWav(const std::string& path, WavAudio& audio, std::string& error);

// Onsets in milliseconds: frames of frameMs whose energy rises above
// riseRatio times the mean of the preceding frames and above floorDb below
// the loudest frame. One onset per rise: a rise must fall back before the
// next one counts.
std::vector<double> findOnsets(const WavAudio& audio, double frameMs, double riseRatio, double floorDb);

// The fundamental in Hz of the audio between fromMs and toMs, or 0 when no
// clear period is found between minHz and maxHz.
double fundamentalHz(const WavAudio& audio, double fromMs, double toMs, double minHz, double maxHz);

// The frequency of a MIDI key (69 = A 440 Hz).
double keyFrequency(int key);

// Onsets of notes that each start from silence, to the sample: the first
// sample after each run of at least silentMs below threshold, in ms from
// the start. With startsQuiet the file counts as silent before its first
// sample, so a sound at sample 0 is an onset too.
std::vector<double> sharpOnsets(const WavAudio& audio, float threshold, double silentMs, bool startsQuiet);

// True when one of the system's General MIDI SoundFonts is installed, so
// that the embedded synthesiser can open.
bool haveGeneralMidiSoundFont();

// The little-endian 32-bit word at a byte offset of a file read whole (a
// WAV header's sizes and rates).
std::uint32_t littleEndianWord(const std::string& bytes, std::size_t at);

// The length of the audio in ms.
double audioLengthMs(const WavAudio& audio);

// The largest difference between two consecutive samples from fromMs to
// toMs. A range that reaches the end counts the step from the last sample
// to the silence after it, as a player meets it.
double largestStep(const WavAudio& audio, double fromMs, double toMs);

// The peak between fromMs and toMs in dB below full scale; -200 for
// digital silence.
double peakDbfs(const WavAudio& audio, double fromMs, double toMs);

// The moment in ms after the last sample at or above threshold (0 when
// there is none): where the sound ends.
double soundEndMs(const WavAudio& audio, float threshold);
