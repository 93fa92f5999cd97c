// For tests that must never raise an error box: a fatal report ends the
// process with status 0, which a test runner would take for success.
#pragma once

// Starts Qt, has reportError show the program's error box, and arms an answer that, when any modal window opens, prints its
// text and ends the process with status 1. Armed once; call it again after
// it has fired (it never returns from firing).
void failOnAnyMessageBox();
