// Rendering into a WAV file in real time. FluidSynth's own "file" driver
// renders a fixed number of frames per timer tick of whole milliseconds,
// which drifts from real time; here every pass renders exactly the frames
// that the steady clock says are due, so the file keeps time with the
// messages sent to the synthesiser and its length is the time it was open.
#include "platform/midi/backends/wav_render.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/midi/backends.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int channels = 2;
constexpr int bytesPerSample = 2;
constexpr std::int64_t passNs = 2000000;     // a pass every 2 ms
constexpr int framesPerChunk = 1024;
constexpr long headerBytes = 44;
constexpr std::size_t reservedMessages = 1024;

struct TimedMessage {
    Clock::time_point at;
    ShortMessage message;
};

} // namespace

struct WavRender {
    std::FILE* file;
    std::array<char, 256> name;
    int sampleRate;
    fluid_synth_t* synth;
    ApplyMessage apply;
    Clock::time_point startedAt;
    std::mutex queueLock;
    std::vector<TimedMessage> queued;    // under queueLock
    std::vector<TimedMessage> taken;     // the render thread's, until it is joined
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

std::int64_t framesDue(const WavRender& render, Clock::time_point at)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - render.startedAt).count();
    return elapsed * render.sampleRate / 1000000000;
}

void renderUpTo(WavRender& render, std::int64_t due)
{
    std::array<std::int16_t, framesPerChunk * channels> samples{};
    while (render.framesWritten < due && !render.writeFailed) {
        const int frames = static_cast<int>(std::min<std::int64_t>(framesPerChunk, due - render.framesWritten));
        fluid_synth_write_s16(render.synth, frames, samples.data(), 0, channels, samples.data(), 1, channels);
        const auto count = static_cast<std::size_t>(frames * channels);
        render.writeFailed = std::fwrite(samples.data(), bytesPerSample, count, render.file) != count;
        render.framesWritten += frames;
    }
}

timespec monotonicAt(Clock::time_point at)
{
    // steady_clock is CLOCK_MONOTONIC in libstdc++ on Linux
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// The queue is taken and the clock read under one lock, and messages are
// stamped under it too, so every message left for the next pass was sent
// after the frames this pass renders.
void renderPass(WavRender& render, Clock::time_point until)
{
    {
        std::lock_guard guard(render.queueLock);
        if (until == Clock::time_point{}) until = Clock::now();
        std::swap(render.queued, render.taken);
    }
    for (const TimedMessage& timed : render.taken) {
        renderUpTo(render, framesDue(render, timed.at));
        render.apply(render.synth, timed.message);
    }
    render.taken.clear();
    renderUpTo(render, framesDue(render, until));
}

void renderThreadMain(WavRender* render)
{
    Clock::time_point pass = render->startedAt;
    while (!render->stopping.load()) {
        pass += std::chrono::nanoseconds(passNs);
        const timespec deadline = monotonicAt(pass);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
        renderPass(*render, Clock::time_point{});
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
    auto* render = new WavRender{file, {}, sampleRate, nullptr, nullptr, {}, {}, {}, {}, 0, false, {false}, {}};
    std::snprintf(render->name.data(), render->name.size(), "%s", path);
    render->queued.reserve(reservedMessages);
    render->taken.reserve(reservedMessages);
    return render;
}

void startWavRender(WavRender* render, fluid_synth_t* synth, ApplyMessage apply)
{
    render->synth = synth;
    render->apply = apply;
    render->startedAt = Clock::now();
    render->thread = std::thread(renderThreadMain, render);
}

void queueWavMessage(WavRender* render, const ShortMessage& message)
{
    std::lock_guard guard(render->queueLock);
    render->queued.push_back({Clock::now(), message});
}

void finishWavRender(WavRender* render)
{
    if (render->thread.joinable()) {
        const Clock::time_point closedAt = Clock::now();
        render->stopping.store(true);
        render->thread.join();
        renderPass(*render, closedAt);
    }
    const auto header = headerFor(render->sampleRate, render->framesWritten);
    const bool written = !render->writeFailed && std::fseek(render->file, 0, SEEK_SET) == 0 &&
                         std::fwrite(header.data(), 1, header.size(), render->file) == header.size();
    if (std::fclose(render->file) != 0 || !written)
        std::fprintf(stderr, "midiOutClose: cannot write the rendering %s\n", render->name.data());
    delete render;
}
