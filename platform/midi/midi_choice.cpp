// The user's choice of output and SoundFont, kept as the program's start
// handed it over. The loader thread reads it while the user-interface thread
// may still set it (a test between two playbacks), so it is read as a copy.
#include <mutex>
#include <string>

#include "platform/midi/backends.h"
#include "platform/midi/midi_out.h"

namespace {

std::mutex choiceLock;
ConfiguredOutput configured{"", "", "VELORIN_MIDI_OUT", "VELORIN_SOUNDFONT"};   // under choiceLock

std::string textOr(const char* text, const char* otherwise) { return text != nullptr ? text : otherwise; }

}  // namespace

void configureMidiOut(const MidiOutChoice& choice)
{
    std::lock_guard guard(choiceLock);
    configured.setting = textOr(choice.setting, "");
    configured.soundFont = textOr(choice.soundFont, "");
    configured.settingOrigin = textOr(choice.settingOrigin, "VELORIN_MIDI_OUT");
    configured.soundFontOrigin = textOr(choice.soundFontOrigin, "VELORIN_SOUNDFONT");
}

ConfiguredOutput configuredOutput()
{
    std::lock_guard guard(choiceLock);
    return configured;
}
