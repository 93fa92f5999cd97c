// Rendering into a WAV file in real time: the file sink of the render core.
// FluidSynth's own "file" driver renders a fixed number of frames per timer
// tick of whole milliseconds, which drifts from real time; here every pass
// renders exactly the frames that the steady clock says are due, so the
// file keeps time with the messages and its length is the time it was open.
#include "platform/midi/backends/wav_render.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/take_file.h"
#include "platform/midi/backends/wav_header.h"

namespace {

constexpr int channels = wavChannels;
constexpr int bytesPerSample = wavBytesPerSample;
constexpr std::int64_t passNs = 2000000;     // a pass every 2 ms
// A pass renders only up to this long ago: a message is stamped a moment
// before it is queued, and one stamped before the pass's end must already
// be in the queue when the pass takes it.
constexpr std::int64_t passLagNs = 10000000;
constexpr int framesPerChunk = 1024;
constexpr std::size_t headerBytes = wavHeaderBytes;
constexpr std::int64_t blockPeriodNs = 100000000;   // the header follows the data every 100 ms

} // namespace

struct WavRender {
    TakeFile* take;
    std::array<char, 256> name;
    int sampleRate;
    RenderCore* core;
    std::array<std::int16_t, framesPerChunk * channels> samples;   // the render thread's chunk
    std::int64_t framesWritten;     // the render thread's, until it is joined
    std::int64_t nextBlockNs;       // the render thread's, until it is joined
    bool failureTold;
    std::atomic<std::uint32_t> notesAndControls;   // what makes the take worth keeping
    std::atomic<std::int64_t> closedAtNs;          // where the last frames end
    std::atomic<bool> stopping;
    std::thread thread;
    std::atomic<std::int64_t> startedNs{0};        // frame 0's moment, once the thread runs
};

namespace {

// A stream of unknown length says so with the largest sizes it can hold.
void wavHeader(BYTE* header, std::uint64_t bytes, const void* context)
{
    const int sampleRate = *static_cast<const int*>(context);
    const std::uint64_t largest = 0xFFFFFFFFu - 36;
    fillWavHeader(header, static_cast<std::uint32_t>(bytes > largest ? largest : bytes), sampleRate);
}

void tellFailure(WavRender& render)
{
    if (render.failureTold || takeWritable(render.take) != 0) return;
    render.failureTold = true;
    reportOutputFailure("midiOutShortMsg: cannot write the rendering %s: %s; the rendering stopped",
                        render.name.data(), takeFailure(render.take));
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
    while (render.framesWritten < due) {
        const int frames = static_cast<int>(std::min<std::int64_t>(framesPerChunk, due - render.framesWritten));
        renderFrames(render.core, frames, writeSegment, &render);
        const auto count = static_cast<std::size_t>(frames * channels * bytesPerSample);
        // Once a write has failed the synthesiser goes on (its messages
        // keep their time) but nothing more is written.
        appendTake(render.take, render.samples.data(), count);
        render.framesWritten += frames;
    }
    if (untilNs >= render.nextBlockNs) {
        render.nextBlockNs = untilNs + blockPeriodNs;
        flushTake(render.take);
        if (render.notesAndControls.load(std::memory_order_relaxed) > 0) takeWorthKeeping(render.take);
    }
    tellFailure(render);
}

// A rendering that heard nothing but program changes (a Play stopped
// before its first note) does not replace the earlier file.
void finishTake(WavRender& render)
{
    const bool worthKeeping = render.notesAndControls.load() > 0;
    const bool failed = takeWritable(render.take) == 0;
    std::array<char, takeReasonSize> why{};
    if (closeTakeFile(render.take, worthKeeping ? 1 : 0, &why) == 0 && worthKeeping && !failed)
        reportOutputFailure("midiOutClose: cannot write the rendering %s: %s", render.name.data(), why.data());
}

// The last frames and the rename are done here too: a piece that ends by
// itself is closed on the timer thread, which must do no disk I/O.
void renderThreadMain(WavRender* render)
{
    std::int64_t pass = 0;
    while ((pass = render->startedNs.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
    while (!render->stopping.load()) {
        pass += passNs;
        sleepUntilNs(pass);
        // A pass that wakes late after the close must not run past it: the
        // clock is read before the close's moment, which is set (and so
        // seen here) before the stop.
        std::int64_t until = steadyNowNs() - passLagNs;
        const std::int64_t closedAt = render->closedAtNs.load();
        if (closedAt != 0 && closedAt < until) until = closedAt;
        renderUpTo(*render, until);
    }
    renderUpTo(*render, render->closedAtNs.load());
    finishTake(*render);
}

} // namespace

WavRender* createWavRender(const char* path, int sampleRate)
{
    auto* render = new WavRender{nullptr, {}, sampleRate, nullptr, {}, 0, 0, false, {0}, {0}, {false}, {}};
    std::snprintf(render->name.data(), render->name.size(), "%s", path);
    const TakeFormat format{headerBytes, 0, {}, wavHeader, &render->sampleRate};
    std::array<char, takeReasonSize> why{};
    render->take = openTakeFile(path, format, &why);
    if (render->take == nullptr) {
        reportOpenFailure("cannot write the rendering %s: %s", path, why.data());
        delete render;
        return nullptr;
    }
    return render;
}

void noteWavMessage(WavRender* render, const ShortMessage& message)
{
    if ((message.status & 0xF0) != 0xC0) render->notesAndControls.fetch_add(1, std::memory_order_relaxed);
}

void startWavRender(WavRender* render, RenderCore* core)
{
    render->core = core;
    // Frame 0 is the moment the device opens, so the thread is made first:
    // making one takes a while, far longer under a sanitizer, and that time
    // would otherwise come before the file's first note.
    render->thread = std::thread(renderThreadMain, render);
    startRenderCore(core, steadyNowNs());
    render->startedNs.store(core->originNs, std::memory_order_release);
}

void finishWavRender(WavRender* render)
{
    if (render->thread.joinable()) {
        render->closedAtNs.store(steadyNowNs());
        render->stopping.store(true);
        render->thread.join();
    } else {
        finishTake(*render);
    }
    delete render;
}
