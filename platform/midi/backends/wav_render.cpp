// Rendering into a WAV file in real time: the file sink of the render core.
// FluidSynth's own "file" driver renders a fixed number of frames per timer
// tick of whole milliseconds, which drifts from real time; here every pass
// renders exactly the frames that the steady clock says are due, so the
// file keeps time with the messages and its length is the time it was open.
#include "platform/midi/backends/wav_render.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/midi/backends.h"

namespace {

constexpr int channels = 2;
constexpr int bytesPerSample = 2;
constexpr std::int64_t passNs = 2000000;     // a pass every 2 ms
// A pass renders only up to this long ago: a message is stamped a moment
// before it is queued, and one stamped before the pass's end must already
// be in the queue when the pass takes it.
constexpr std::int64_t passLagNs = 10000000;
constexpr int framesPerChunk = 1024;
constexpr long headerBytes = 44;

} // namespace

struct WavRender {
    std::FILE* file;
    std::array<char, 256> name;
    int sampleRate;
    RenderCore* core;
    std::array<std::int16_t, framesPerChunk * channels> samples;   // the render thread's chunk
    std::int64_t framesWritten;     // the render thread's, until it is joined
    bool writeFailed;
    std::atomic<bool> stopping;
    std::thread thread;
};

namespace {

void putLittleEndian(std::array<std::uint8_t, headerBytes>& header, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, headerBytes> headerFor(int sampleRate, std::int64_t frames)
{
    const auto dataBytes = static_cast<std::uint32_t>(frames * channels * bytesPerSample);
    std::array<std::uint8_t, headerBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    putLittleEndian(header, 4, 36 + dataBytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    putLittleEndian(header, 16, 16, 4);   // the format chunk's size
    putLittleEndian(header, 20, 1, 2);    // PCM
    putLittleEndian(header, 22, channels, 2);
    putLittleEndian(header, 24, static_cast<std::uint32_t>(sampleRate), 4);
    putLittleEndian(header, 28, static_cast<std::uint32_t>(sampleRate * channels * bytesPerSample), 4);
    putLittleEndian(header, 32, channels * bytesPerSample, 2);
    putLittleEndian(header, 34, 8 * bytesPerSample, 2);
    std::memcpy(header.data() + 36, "data", 4);
    putLittleEndian(header, 40, dataBytes, 4);
    return header;
}

void writeSegment(void* sink, fluid_synth_t* synth, int offset, int frames)
{
    auto* render = static_cast<WavRender*>(sink);
    std::int16_t* at = render->samples.data() + offset * channels;
    fluid_synth_write_s16(synth, frames, at, 0, channels, at, 1, channels);
}

// Renders the file up to the frame of the steady-clock moment untilNs.
void renderUpTo(WavRender& render, std::int64_t untilNs)
{
    const double elapsedNs = static_cast<double>(untilNs - render.core->originNs);
    const auto due = static_cast<std::int64_t>(elapsedNs * render.sampleRate / 1e9);
    while (render.framesWritten < due && !render.writeFailed) {
        const int frames = static_cast<int>(std::min<std::int64_t>(framesPerChunk, due - render.framesWritten));
        renderFrames(render.core, frames, writeSegment, &render);
        const auto count = static_cast<std::size_t>(frames * channels);
        render.writeFailed = std::fwrite(render.samples.data(), bytesPerSample, count, render.file) != count;
        render.framesWritten += frames;
    }
}

timespec monotonicAt(std::int64_t ns)
{
    // steady_clock is CLOCK_MONOTONIC in libstdc++ on Linux
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

void renderThreadMain(WavRender* render)
{
    std::int64_t pass = render->core->originNs;
    while (!render->stopping.load()) {
        pass += passNs;
        const timespec deadline = monotonicAt(pass);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
        renderUpTo(*render, steadyNowNs() - passLagNs);
    }
}

} // namespace

WavRender* createWavRender(const char* path, int sampleRate)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        reportOpenFailure("cannot write the rendering %s: %s", path, std::strerror(errno));
        return nullptr;
    }
    const auto header = headerFor(sampleRate, 0);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        reportOpenFailure("cannot write the rendering %s", path);
        std::fclose(file);
        return nullptr;
    }
    auto* render = new WavRender{file, {}, sampleRate, nullptr, {}, 0, false, {false}, {}};
    std::snprintf(render->name.data(), render->name.size(), "%s", path);
    return render;
}

void startWavRender(WavRender* render, RenderCore* core)
{
    render->core = core;
    startRenderCore(core, steadyNowNs());
    render->thread = std::thread(renderThreadMain, render);
}

void finishWavRender(WavRender* render)
{
    if (render->thread.joinable()) {
        const std::int64_t closedAt = steadyNowNs();
        render->stopping.store(true);
        render->thread.join();
        renderUpTo(*render, closedAt);
    }
    const auto header = headerFor(render->sampleRate, render->framesWritten);
    const bool written = !render->writeFailed && std::fseek(render->file, 0, SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), render->file) == header.size();
    if (std::fclose(render->file) != 0 || !written)
        std::fprintf(stderr, "midiOutClose: cannot write the rendering %s\n", render->name.data());
    delete render;
}
