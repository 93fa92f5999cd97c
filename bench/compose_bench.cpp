// compose end to end (with the event lists), its parts, and the playback
// list that Play builds. A counting operator new shows where the
// allocations fall: none in the score stages, all in the event lists.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "compose/compose.h"
#include "compose/compose_testing.h"
#include "core/core.h"
#include "sequencer/sequencer.h"

namespace {
// A plain count: the benchmarks run on one thread, and a locked increment
// would weigh on the figures it is meant to explain.
long long allocations = 0;

// Out of line, so that the compiler does not see malloc meet the delete
// expressions of the code that it would otherwise inline these into.
[[gnu::noinline]] void* allocateCounted(std::size_t size) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void release(void* block) noexcept
{
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size)
{
    void* block = allocateCounted(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateCounted(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }

namespace {

// The Settings' defaults: C major, Root-Chord, flute over piano.
constexpr std::int32_t keyPosition = 0;
constexpr std::int32_t mode = 0;
constexpr std::int32_t style = 1;
constexpr std::int32_t flute = 73;
constexpr std::int32_t piano = 0;

long long nextSeconds = 1'700'000'000;

// Each iteration composes another piece, as successive Compose commands
// seconds apart would.
void seedNext()
{
    fixSeedSeconds(nextSeconds++);
}

// The allocations counted in the timed code, as an average per iteration.
void reportAllocations(benchmark::State& state, long long counted)
{
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}

void BM_Compose(benchmark::State& state)
{
    long long counted = 0;
    for (auto _ : state) {
        seedNext();
        const long long before = allocations;
        benchmark::DoNotOptimize(compose(keyPosition, mode, style, flute, piano));
        counted += allocations - before;
    }
    reportAllocations(state, counted);
}
BENCHMARK(BM_Compose);

// Everything of compose before the event lists: seeding, the candidates,
// the plan, the measures, the melody track, the harmony, the accompaniment
// and the key and mode.
void BM_ComposeScore(benchmark::State& state)
{
    long long counted = 0;
    for (auto _ : state) {
        seedNext();
        const long long before = allocations;
        composeScore(keyPosition, mode, style, flute, piano);
        counted += allocations - before;
        benchmark::ClobberMemory();
    }
    reportAllocations(state, counted);
}
BENCHMARK(BM_ComposeScore);

// Times `stage` alone, over the one piece composed before the timing starts.
template <typename Stage>
void timeStageOfOnePiece(benchmark::State& state, Stage stage)
{
    seedNext();
    compose(keyPosition, mode, style, flute, piano);
    long long counted = 0;
    for (auto _ : state) {
        const long long before = allocations;
        stage();
        counted += allocations - before;
    }
    reportAllocations(state, counted);
}

void BM_BuildEventLists(benchmark::State& state)
{
    timeStageOfOnePiece(state, [] { buildEventLists(); });
}
BENCHMARK(BM_BuildEventLists);

void BM_BuildPlaybackList(benchmark::State& state)
{
    timeStageOfOnePiece(state, [] { benchmark::DoNotOptimize(buildPlaybackList()); });
}
BENCHMARK(BM_BuildPlaybackList);

}  // namespace

BENCHMARK_MAIN();
