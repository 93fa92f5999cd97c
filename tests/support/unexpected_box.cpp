/*
 * Turns a modal window that the test did not expect into a failed process, by way of the answer
 * armed with whenModalOpens.
 */
#include "tests/support/unexpected_box.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell.h"
#include "tests/support/modal_answer.h"

void failOnAnyMessageBox()
{
    // A report must reach the box it watches, as in the program.
    setErrorReporter(reportInErrorBox);
    if (!startQtApplication()) {
        std::fprintf(stderr, "FAILED: no Qt application for the error box watch\n");
        std::_Exit(1);
    }
    whenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        std::fprintf(stderr, "FAILED: an unexpected box opened: \"%s\"\n",
                     box != nullptr ? box->text().toLocal8Bit().constData() : "(not a message box)");
        // _Exit runs no destructors and need not flush streams, so the message is pushed out
        // first.
        std::fflush(stderr);
        std::_Exit(1);
    });
}
