// Carrying a call over to the user-interface thread while the caller waits.
#pragma once

#include <functional>

#include "platform/ui/user_interface.h"   // endUiThreadCalls

// Runs `work` on the user-interface thread and returns when it has run.
// Directly when the caller is that thread or when no Qt application exists.
// False when the work could not run because the user-interface thread has
// stopped serving calls (the program is ending).
bool runOnUiThread(const std::function<void()>& work);

// True on the user-interface thread, and anywhere while no Qt application exists.
bool onUiThread();

// Sets up the user-interface thread's side: called on that thread once Qt's
// application exists (startQtApplication does).
void installUiThreadCalls();

// Runs the calls that other threads are waiting for. The user-interface
// thread calls this when it has to wait for something without running its
// event loop.
void serveUiThreadCalls();
