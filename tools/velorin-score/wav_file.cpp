/*
 * Renders the playback list to WAV through a module opened at run time. pieceAsWav finds the
 * module's path, loads it, looks up its render and release functions, hands over the list as timed
 * MIDI words and copies the result into out. Each failure on the way returns 0 with its reason in
 * out instead of the bytes.
 */
#include "tools/velorin-score/wav_file.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "core/core.h"
#include "events/events.h"
#include "platform/midi/offline_render.h"

namespace {

// The module of the tree this program was built in while it runs from
// there, else the installed one.
std::string modulePath()
{
    // readlink adds no terminator, so the string is cut by the returned length. If it fails,
    // program is empty, does not match the build tree, and the installed module is chosen.
    std::array<char, PATH_MAX> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    const std::string program(self.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    // The closing slash keeps a sibling such as build2 from matching build.
    const std::string buildTree = std::string(VELORIN_BUILD_DIR) + "/";
    const bool inBuildTree = program.compare(0, buildTree.size(), buildTree) == 0;
    return std::string(inBuildTree ? VELORIN_BUILD_MODULE_DIR : VELORIN_INSTALL_MODULE_DIR) + "/" +
           offlineRenderModuleName;
}

// The playback list as Play sends it, each message at its time at tempo
// from the first one on.
std::vector<OfflineMessage> playbackMessages(std::int32_t tempo)
{
    std::vector<OfflineMessage> messages;
    // With 384 ticks to the beat and a tempo of 120, a delta of 384 comes to 0.5 seconds.
    const double secondsPerTick = 60.0 / (static_cast<double>(tempo) * ticksPerBeat);
    // The running time is kept in whole ticks and converted afresh for each message, so rounding
    // does not build up over the piece.
    std::uint64_t ticks = 0;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        ticks += node->delta;
        const std::uint32_t status = node->kind == ProgramChange ? 0xC0u : 0x90u;
        // Status and channel sit in the lowest byte and the data bytes above it: key 60 at
        // velocity 64 on channel 1 is 0x403C91. A program change leaves the third byte 0.
        std::uint32_t word = status | node->channel | (static_cast<std::uint32_t>(node->data[0]) << 8);
        if (node->kind == Note) word |= static_cast<std::uint32_t>(node->data[1]) << 16;
        messages.push_back({static_cast<double>(ticks) * secondsPerTick, word});
    }
    return messages;
}

// Owns the handle and closes it on every return path. Copying is deleted because two copies would
// close the same handle twice; a null handle is allowed.
struct LoadedModule {
    void* handle;
    explicit LoadedModule(void* opened) : handle(opened) {}
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule()
    {
        if (handle != nullptr) dlclose(handle);
    }
};

}  // namespace

int pieceAsWav(std::int32_t tempo, const char* soundFont, const char* soundFontOrigin, int sampleRate,
               std::string& out)
{
    const std::string path = modulePath();
    const LoadedModule module{dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)};
    if (module.handle == nullptr) {
        const char* error = dlerror();
        out = "cannot load the WAV renderer: " + std::string(error != nullptr ? error : path);
        return 0;
    }
    auto render = reinterpret_cast<RenderWavFunction>(dlsym(module.handle, renderWavSymbol));
    auto release = reinterpret_cast<FreeWavFunction>(dlsym(module.handle, freeWavSymbol));
    if (render == nullptr || release == nullptr) {
        out = "the WAV renderer " + path + " lacks its functions";
        return 0;
    }
    const std::vector<OfflineMessage> messages = playbackMessages(tempo);
    const OfflineRenderRequest request{messages.data(), messages.size(), soundFont, soundFontOrigin, sampleRate};
    OfflineRenderResult result{};
    if (render(&request, &result) == 0) {
        out = result.why;
        return 0;
    }
    // The bytes are copied before release gives the buffer back, and release must run while the
    // module is still loaded, which it is until this function returns.
    out.assign(reinterpret_cast<const char*>(result.wav), result.size);
    release(result.wav);
    return 1;
}
