// Servers a test starts and stops by process id through the scripts in
// tools/servers/ (README.md there gives the scripts' protocol), each in a
// directory of its own.
//
//     TestServer pulse;
//     if (!startTestServer(pulse, "pulse.sh")) return;
//     useTestServer(pulse);   // PULSE_SERVER for this process and its children
//
// A script's exit status 3 (this machine cannot run it) skips the test with
// the script's reason; any other failure fails it. The TestServer stops its
// server when it goes out of scope, so a failed assertion still stops it.
#pragma once

#include <map>
#include <optional>
#include <source_location>
#include <string>

#include <sys/types.h>

struct TestServer {
    std::string script;   // the script's path
    std::string dir;
    std::map<std::string, std::string> env;   // what its clients need, from DIR/env
    std::string why;      // why it did not start: the script's output
    std::map<std::string, std::optional<std::string>> replacedEnv;   // by useTestServer, to restore

    TestServer() = default;
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer();
};

// The outcome of a start script, as the protocol reads its exit status.
enum ServerStart { serverRunning, serverCannotRunHere, serverFailed };

// Runs script (a name in tools/servers/, or a path from /) with start in a
// new directory and reads its env. Records nothing in the test.
ServerStart runServerScript(TestServer& server, const char* script);

// Starts the script's server for the current test: true when it runs.
// Otherwise the test is already recorded as skipped (the script said this
// machine cannot run it) or as failed (anything else), and the caller
// returns. A failure is told at the caller's line.
bool startTestServer(TestServer& server, const char* script,
                     std::source_location caller = std::source_location::current());

// Sets the server's env in this process's environment, for the clients it
// makes and the programs it starts; stopping the server restores what was
// there before. Call it while no other thread of the test runs.
void useTestServer(TestServer& server);

// Stops the server now (the destructor does it otherwise); for a test that
// stops its server on purpose. Safe to call twice.
void stopTestServer(TestServer& server);

// The process id its script recorded for the server in DIR/pidFile, for a
// test that makes the server go away; 0 when there is none.
pid_t serverPid(const TestServer& server, const char* pidFile = "pid");
