// Servers a test starts and stops by process id through the scripts in
// tools/servers/ (a PulseAudio null sink; a system bus with polkit and
// RealtimeKit), each in a directory of its own.
#pragma once

#include <map>
#include <string>

struct TestServer {
    std::string script;   // e.g. "pulse.sh"
    std::string dir;
    std::map<std::string, std::string> env;   // what its clients need, from DIR/env
    std::string why;      // why it did not start
};

// Starts the script's servers in a new directory; false (with why) when
// they cannot run here.
bool startTestServer(TestServer& server, const char* script);
void stopTestServer(TestServer& server);

// Runs command through /bin/sh and returns its standard output.
std::string commandOutput(const std::string& command);
