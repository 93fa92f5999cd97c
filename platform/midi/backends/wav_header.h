// The 44-byte header of a WAV file of 16-bit PCM, private to the room: the
// real-time rendering and the offline one write the same files.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t wavHeaderBytes = 44;
constexpr int wavChannels = 2;
constexpr int wavBytesPerSample = 2;

// Fills header for dataBytes bytes of interleaved stereo samples at
// sampleRate.
void fillWavHeader(std::uint8_t* header, std::uint32_t dataBytes, int sampleRate);
