/*
 * Writes the 44 header bytes field by field at fixed offsets, numbers least significant byte first
 * whatever the host's byte order.
 */
#include "platform/midi/backends/wav_header.h"

#include <cstring>

namespace {

void putLittleEndian(std::uint8_t* header, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void fillWavHeader(std::uint8_t* header, std::uint32_t dataBytes, int sampleRate)
{
    std::memcpy(header, "RIFF", 4);
    // This size leaves out the first 8 bytes: the other 36 of the header plus the data. A
    // dataBytes above 0xFFFFFFFF - 36 would wrap.
    putLittleEndian(header, 4, 36 + dataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLittleEndian(header, 16, 16, 4);   // the format chunk's size
    putLittleEndian(header, 20, 1, 2);    // PCM
    putLittleEndian(header, 22, wavChannels, 2);
    putLittleEndian(header, 24, static_cast<std::uint32_t>(sampleRate), 4);
    // Bytes per second: 96000 Hz gives 96000 * 2 * 2 = 384000.
    putLittleEndian(header, 28, static_cast<std::uint32_t>(sampleRate * wavChannels * wavBytesPerSample), 4);
    putLittleEndian(header, 32, wavChannels * wavBytesPerSample, 2);
    putLittleEndian(header, 34, 8 * wavBytesPerSample, 2);
    std::memcpy(header + 36, "data", 4);
    putLittleEndian(header, 40, dataBytes, 4);
}
