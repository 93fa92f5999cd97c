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
#include <cmath>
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
    std::array<float, framesPerChunk> left;                        // the chunk rendered
    std::array<float, framesPerChunk> right;
    std::array<std::int16_t, framesPerChunk * channels> samples;   // and as it is written
    std::int64_t framesWritten;
    std::int64_t nextBlockNs;
    bool failureTold;
    bool ran;
    std::atomic<std::uint32_t> notesAndControls;   // what makes the take worth keeping
    std::atomic<std::int64_t> startedNs{0};        // frame 0's moment, once the device opened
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

void renderSegment(void* sink, fluid_synth_t* synth, int offset, int frames)
{
    auto* render = static_cast<WavRender*>(sink);
    fluid_synth_write_float(synth, frames, render->left.data() + offset, 0, 1, render->right.data() + offset, 0, 1);
}

std::int16_t sampleOf(float value)
{
    const long rounded = std::lrint(value * 32767.0f);
    return static_cast<std::int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

// Renders the next frames frames, shaped by the release once it has begun,
// and writes those before the sound's end. Returns 1 once it has ended.
std::int32_t renderChunk(WavRender& render, ReleaseTail* tail, int frames)
{
    renderFrames(render.core, frames, renderSegment, &render);
    std::array<float*, channels> planes{render.left.data(), render.right.data()};
    const std::int32_t ended = shapeReleaseTail(tail, *render.core, planes.data(), channels, frames);
    const std::int64_t first = render.core->framesRendered - frames;
    const auto kept = static_cast<int>(ended != 0 ? std::clamp<std::int64_t>(tail->silentFrom - first, 0, frames) : frames);
    for (int i = 0; i < kept; i++) {
        render.samples[static_cast<std::size_t>(2 * i)] = sampleOf(render.left[static_cast<std::size_t>(i)]);
        render.samples[static_cast<std::size_t>(2 * i + 1)] = sampleOf(render.right[static_cast<std::size_t>(i)]);
    }
    // Once a write has failed the synthesiser goes on (its messages keep
    // their time) but nothing more is written.
    appendTake(render.take, render.samples.data(), static_cast<std::size_t>(kept * channels * bytesPerSample));
    render.framesWritten += kept;
    return ended;
}

// Renders the file up to the frame of the steady-clock moment untilNs.
void renderUpTo(WavRender& render, ReleaseTail* tail, std::int64_t untilNs)
{
    const double elapsedNs = static_cast<double>(untilNs - render.core->originNs);
    const auto due = static_cast<std::int64_t>(elapsedNs * render.sampleRate / 1e9);
    while (render.core->framesRendered < due)
        if (renderChunk(render, tail, static_cast<int>(std::min<std::int64_t>(framesPerChunk, due - render.core->framesRendered))) != 0)
            break;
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

} // namespace

WavRender* createWavRender(const char* path, int sampleRate)
{
    auto* render = new WavRender{};
    render->sampleRate = sampleRate;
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
    startRenderCore(core, steadyNowNs());
    render->startedNs.store(core->originNs, std::memory_order_release);
}

// A pass that wakes late after the close must not run past it: the clock is
// read before the close's moment, which is set (and so seen here) before
// the last messages are rendered.
void runWavRender(WavRender* render, ReleaseTail* tail)
{
    render->ran = true;
    tail->forFile = true;
    std::int64_t pass = 0;
    while ((pass = render->startedNs.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
    while (tail->closedAtNs.load(std::memory_order_acquire) == 0) {
        pass += passNs;
        sleepUntilNs(pass);
        std::int64_t until = steadyNowNs() - passLagNs;
        const std::int64_t closedAt = tail->closedAtNs.load(std::memory_order_acquire);
        if (closedAt != 0 && closedAt < until) until = closedAt;
        renderUpTo(*render, tail, until);
    }
    renderUpTo(*render, tail, tail->closedAtNs.load(std::memory_order_acquire));
    while (tail->silentFrom < 0 && takeWritable(render->take) != 0) renderChunk(*render, tail, framesPerChunk);
    tellFailure(*render);
    finishTake(*render);
    render->take = nullptr;
}

void freeWavRender(WavRender* render)
{
    if (!render->ran && render->take != nullptr) closeTakeFile(render->take, 0, nullptr);
    delete render;
}
