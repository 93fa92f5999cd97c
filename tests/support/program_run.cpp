/*
 * Runs a program as a child process and gathers what it printed and how it ended. runProgram only
 * picks the path and hands over to runCommand, which builds the argument and environment arrays,
 * forks, and then reads both output pipes in one poll loop until they close or the deadline
 * passes. The child is reaped before the result is returned, so a caller gets a finished process
 * and its complete status.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace {

std::vector<std::string> childEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // The name is compared together with its "=", so a change to LANG drops "LANG=C" but
        // leaves "LANGUAGE=en" alone. A bare name stops here, removed and not added again.
        std::erase_if(result, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) result.push_back(change);
    }
    return result;
}

// The pointers lead into the strings themselves, so the vector must neither grow nor go away
// before exec has used them. The closing null is how exec finds the end of the array.
void pointers(std::vector<std::string>& strings, std::vector<char*>& out)
{
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
}

}  // namespace

std::string buildPath(const std::string& relative)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / relative).string();
}

std::string programPath() { return buildPath("shell/velorin"); }

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                      int timeoutMs)
{
    return runCommand(programPath(), arguments, environment, timeoutMs);
}

ProgramRun runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, int timeoutMs)
{
    ProgramRun run{-1, false, {}, {}};
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = childEnvironment(environment);
    std::vector<char*> argvPointers, envPointers;
    pointers(argv, argvPointers);
    pointers(envp, envPointers);
    int outPipe[2], errPipe[2];
    // Close-on-exec drops the pipe ends in the child when it execs; the copies dup2 makes on 1 and
    // 2 do not carry the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
        // Reached only when exec failed. _exit leaves out the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // As long as the parent held a write end, read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The limit is for the whole run: the time left is worked out anew each round, so a child
        // that keeps printing gains none.
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                // poll passes over a negative descriptor, so the other pipe can go on alone.
                fds[i].fd = -1;
                open--;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(child, &status, 0);
    // WEXITSTATUS means something only after a normal exit; a child ended by a signal gives -1
    // with timedOut still false.
    run.status = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
