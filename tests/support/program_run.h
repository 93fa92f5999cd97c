// Runs the built program as a user runs it from a shell: in a child process
// with the environment given, its output and errors captured, and killed
// when it outlives its time (a window that opened where none should).
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status;         // the exit status; -1 when killed or not started
    bool timedOut;
    std::string out;
    std::string err;
};

// A file of the build tree, which holds this test program in <build>/tests:
// buildPath("shell/velorin") is the program.
std::string buildPath(const std::string& relative);
std::string programPath();

// Runs any program (a path, or a name looked up on PATH) the same way.
ProgramRun runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}, int timeoutMs = 20000);

// environment: "NAME=VALUE" entries added to this process's environment,
// and "NAME" alone to remove one.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      int timeoutMs = 20000);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);
