// The program's start up to WinMain: its environment, its command line,
// the window system, and how it ends when it is told to or its display
// goes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "platform/midi/midi_out.h"
#include "platform/ui/user_interface.h"
#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

void reportNoDisplay()
{
    std::fprintf(stderr, "velorin: no graphical display could be opened (%s); Velorin needs a desktop session.\n",
                 noDisplayReason());
}

}  // namespace

int startProgram(int argc, char** argv)
{
    setErrorReporter(reportInErrorBox);
    // A missing JACK server must make the audio driver fail at once, not
    // start one; the sound server is told the stream plays music. Set here,
    // the program's only changes to its environment, before any thread
    // exists: the sound libraries' own threads read the environment.
    setenv("JACK_NO_START_SERVER", "1", 0);
    setenv("PULSE_PROP_media.role", "music", 0);
    std::vector<char*> qtArguments;
    if (const int status = handleCommandLine(argc, argv, qtArguments); status != goOn) return status;
    // A display that goes away ends the process where it stands: the
    // outputs are closed first, so that no external synthesiser drones on
    // and no take is lost.
    endOnLostDisplay(midiOutCloseAll);
    setQtArguments(qtArguments);
    if (startWindowSystem() == FALSE) {
        reportNoDisplay();
        return 1;
    }
    // A signal that finds the close stuck keeps the files as they stand.
    endOnSignals(keepTakesAtOnce);
    return goOn;
}
