#include "tests/support/test_servers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/skip_reasons.h"

namespace {

// A start that takes longer than this has hung: the scripts themselves
// give up on a server after ten seconds or so.
constexpr int startTimeoutSeconds = 60;
// timeout(1)'s status for a command it ended.
constexpr int timedOut = 124;
constexpr int cannotRunHere = 3;

std::string serversDir()
{
    const char* source = std::getenv("VELORIN_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tools/servers/";
}

std::string shellWord(const std::string& word)
{
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    std::string words = text.str();
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
    return words;
}

void readEnv(TestServer& server)
{
    std::ifstream env(server.dir + "/env");
    std::string line;
    while (std::getline(env, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) server.env[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

void failTestAt(const std::source_location& caller, const std::string& message)
{
    GTEST_FAIL_AT(caller.file_name(), static_cast<int>(caller.line())) << message;
}

} // namespace

TestServer::~TestServer()
{
    stopTestServer(*this);
}

ServerStart runServerScript(TestServer& server, const char* script)
{
    stopTestServer(server);
    server.env.clear();
    server.why.clear();
    std::array<char, 64> dir{};
    std::snprintf(dir.data(), dir.size(), "/tmp/velorin-servers-XXXXXX");
    if (mkdtemp(dir.data()) == nullptr) {
        server.why = "cannot make a directory for the server";
        return serverFailed;
    }
    server.script = script[0] == '/' ? std::string(script) : serversDir() + script;
    server.dir = dir.data();
    // Into a file, not a pipe: the servers keep the script's outputs open,
    // and a pipe would not end while they run.
    const std::string log = server.dir + "/start.log";
    // The servers go with this process, should it end before it stops them.
    const std::string command = "VELORIN_SERVER_OWNER=" + std::to_string(getpid()) + " timeout --kill-after=5 " +
                                std::to_string(startTimeoutSeconds) + " " +
                                shellWord(server.script) + " start " + shellWord(server.dir) + " </dev/null >" +
                                shellWord(log) + " 2>&1";
    const int status = std::system(command.c_str());
    int exitStatus = -1;
    if (status != -1 && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
    if (status != -1 && WIFSIGNALED(status)) exitStatus = 128 + WTERMSIG(status);
    if (exitStatus == 0) {
        readEnv(server);
        return serverRunning;
    }
    server.why = fileText(log);
    if (exitStatus == timedOut)
        server.why = "did not finish starting in " + std::to_string(startTimeoutSeconds) + " s; " + server.why;
    else if (exitStatus > 128)   // ended by a signal: 128 and the signal
        server.why = "ended by signal " + std::to_string(exitStatus - 128) + "; " + server.why;
    else if (exitStatus != cannotRunHere)
        server.why = "exit status " + std::to_string(exitStatus) + ": " + server.why;
    // The script stops what it started before it fails; stop again all the
    // same, for a script that was ended in the middle.
    stopTestServer(server);
    return exitStatus == cannotRunHere ? serverCannotRunHere : serverFailed;
}

bool startTestServer(TestServer& server, const char* script, std::source_location caller)
{
    const ServerStart started = runServerScript(server, script);
    // The scripts begin their messages with their own names.
    if (started == serverCannotRunHere) skipCannotRunHere(server.why);
    if (started == serverFailed) failTestAt(caller, std::string(script) + " did not start: " + server.why);
    return started == serverRunning;
}

void useTestServer(TestServer& server)
{
    for (const auto& [name, value] : server.env) {
        if (server.replacedEnv.count(name) == 0) {
            const char* earlier = std::getenv(name.c_str());
            server.replacedEnv[name] = earlier != nullptr ? std::optional<std::string>(earlier) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
}

void stopTestServer(TestServer& server)
{
    for (const auto& [name, earlier] : server.replacedEnv) {
        if (earlier) setenv(name.c_str(), earlier->c_str(), 1);
        else unsetenv(name.c_str());
    }
    server.replacedEnv.clear();
    if (server.dir.empty()) return;
    (void)std::system((shellWord(server.script) + " stop " + shellWord(server.dir) + " </dev/null >/dev/null 2>&1").c_str());
    std::error_code error;
    std::filesystem::remove_all(server.dir, error);
    server.dir.clear();
}

pid_t serverPid(const TestServer& server, const char* pidFile)
{
    std::ifstream file(server.dir + "/" + pidFile);
    pid_t pid = 0;
    file >> pid;
    return pid;
}
