// velorin-score's WAV rendering beside FluidSynth's own fast render
// (fluidsynth -F) of the tool's Standard MIDI File of the same piece, with
// the same SoundFont, gain and sample rate, each run as a user runs it (the
// process, the SoundFont's load and the file included). Reports each one's
// speed against real time and, at the end, the ratio of the two.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The process id keeps two benches running at once out of each other's files. main creates the
// directory before any render and removes it at the end.
const std::filesystem::path work = std::filesystem::temp_directory_path() / ("velorin-wav-bench-" + std::to_string(getpid()));

std::string tool()
{
    // Found from the bench's own location, not the current directory: /b/bench/x leads to
    // /b/tools/velorin-score.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "velorin-score").string();
}

std::string soundFont()
{
    // The first file present wins, so both renderers get the same SoundFont; an empty result makes
    // main stop before any run.
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                             "/usr/share/sounds/sf3/default-GM.sf3", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// Waits for the child and returns its exit status, or -1 when it could not be started or a signal
// ended it. A name without a slash, such as fluidsynth, is looked up in PATH.
int run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The seconds of audio a 16-bit stereo WAV file holds.
double audioSeconds(const std::filesystem::path& wav, double sampleRate)
{
    // Takes off a 44-byte header and counts 4 bytes a frame (two channels of two bytes): 1,764,044
    // bytes at 44100 Hz give 10 seconds.
    return static_cast<double>(std::filesystem::file_size(wav) - 44) / (4.0 * sampleRate);
}

constexpr double sampleRate = 44100;
// Mean seconds per run, left at zero when a filter skips the benchmark; main then prints no ratio.
double velorinSeconds = 0;
double fluidsynthSeconds = 0;

void timeRuns(benchmark::State& state, const std::vector<std::string>& command, const std::filesystem::path& wav,
              double* mean)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run(command) != 0) state.SkipWithError("the render failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    *mean = total / static_cast<double>(state.iterations());
    state.counters["audio_s"] = audioSeconds(wav, sampleRate);
    state.counters["x_real_time"] = audioSeconds(wav, sampleRate) / *mean;
}

void VelorinScoreWav(benchmark::State& state)
{
    const std::filesystem::path wav = work / "velorin.wav";
    // The --time value must equal the one main passes for piece.mid, or the two renders would be
    // of different pieces.
    timeRuns(state, {tool(), "--time", "1766601234", "--format", "wav", "--soundfont", soundFont(), "--output", wav.string()},
             wav, &velorinSeconds);
}

void FluidsynthFastRender(benchmark::State& state)
{
    const std::filesystem::path wav = work / "fluidsynth.wav";
    // The rate and s16 format must agree with sampleRate and the frame size in audioSeconds.
    timeRuns(state, {"fluidsynth", "-n", "-i", "-q", "-g", "0.6", "-r", "44100", "-O", "s16", "-T", "wav", "-F",
                     wav.string(), soundFont(), (work / "piece.mid").string()},
             wav, &fluidsynthSeconds);
}

}  // namespace

// A fixed count makes the library skip its trial runs, so the stored mean covers exactly these
// five.
BENCHMARK(VelorinScoreWav)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FluidsynthFastRender)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::filesystem::create_directories(work);
    // The MIDI file is written here, outside the timed runs, because FluidsynthFastRender only
    // reads it.
    if (soundFont().empty() || run({tool(), "--time", "1766601234", "--format", "mid", "--output",
                                    (work / "piece.mid").string()}) != 0) {
        std::fprintf(stderr, "score_wav_bench: needs a General MIDI SoundFont and the built velorin-score\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (velorinSeconds > 0 && fluidsynthSeconds > 0)
        std::printf("velorin-score --format wav takes %.2f times the time of fluidsynth -F for the same piece\n",
                    velorinSeconds / fluidsynthSeconds);
    std::filesystem::remove_all(work);
    benchmark::Shutdown();
    return 0;
}
