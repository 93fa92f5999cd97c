// The protocol of the test servers' scripts (tools/servers/README.md) as a
// test meets it: only a start's exit status 3 skips, with the script's
// reason; a missing program, a failure or a crash fails the test; a started
// server is stopped when its TestServer goes, its clients' environment
// undone, and pid_file.sh signals only the process its file recorded.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/artifact_path.h"
#include "tests/support/test_servers.h"

namespace {

namespace fs = std::filesystem;

// What a test's record holds after a start: the results it reported.
struct Reported {
    bool started;
    testing::TestPartResultArray results;
};

void startRecorded(TestServer& server, const std::string& script, Reported& reported)
{
    const testing::ScopedFakeTestPartResultReporter intercept(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported.results);
    reported.started = startTestServer(server, script.c_str());
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    return text.str();
}

// A start script of the test's own: start runs startBody, stop appends
// "stopped" to stopLog.
std::string fakeScript(const char* name, const std::string& startBody, const std::string& stopLog)
{
    const std::string path = artifactPath(name);
    std::ofstream(path) << "#!/bin/sh\n"
                           "case \"$1\" in\n"
                           "  start) " << startBody << " ;;\n"
                           "  stop) echo stopped >>'" << stopLog << "' ;;\n"
                           "esac\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(ServerScripts, OnlyExitStatusThreeSkipsAndAnyOtherFailureFails)
{
    struct Case {
        const char* name;
        const char* startBody;
        testing::TestPartResult::Type reported;
        const char* message;   // what the reported message says
    };
    const Case cases[] = {
        {"cannot.sh", "echo 'cannot.sh: no such kernel feature' >&2; exit 3", testing::TestPartResult::kSkip,
         "cannot run on this machine: cannot.sh: no such kernel feature"},
        {"missing.sh", "echo 'missing.sh: someserver is not installed' >&2; exit 1",
         testing::TestPartResult::kFatalFailure, "missing.sh did not start: exit status 1: missing.sh: someserver is not installed"},
        // Ended by a signal, as a crash ends it (without leaving a core).
        {"crash.sh", "kill -KILL $$", testing::TestPartResult::kFatalFailure, "crash.sh did not start: ended by signal 9"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string stopLog = artifactPath((std::string(row.name) + ".stops").c_str());
        fs::remove(stopLog);
        const std::string script = fakeScript(row.name, row.startBody, stopLog);
        TestServer server;
        Reported reported{};
        startRecorded(server, script, reported);
        EXPECT_FALSE(reported.started);
        ASSERT_EQ(reported.results.size(), 1);
        const testing::TestPartResult& result = reported.results.GetTestPartResult(0);
        EXPECT_EQ(result.type(), row.reported);
        EXPECT_NE(std::string(result.message()).find(row.message), std::string::npos) << result.message();
        // What a failed start may have left is stopped, and its directory goes.
        EXPECT_EQ(fileText(stopLog), "stopped\n");
        EXPECT_TRUE(server.dir.empty());
    }
}

TEST(ServerScripts, AStartedServerIsStoppedWhenItsTestServerGoes)
{
    const std::string stopLog = artifactPath("running.stops");
    fs::remove(stopLog);
    const std::string script = fakeScript("running.sh", "printf 'ONE=1\\nTWO=a=b\\n' >\"$2/env\"", stopLog);
    unsetenv("ONE");
    setenv("TWO", "earlier", 1);
    std::string dir;
    {
        TestServer server;
        Reported reported{};
        startRecorded(server, script, reported);
        ASSERT_TRUE(reported.started);
        EXPECT_EQ(reported.results.size(), 0);
        EXPECT_EQ(server.env["ONE"], "1");
        EXPECT_EQ(server.env["TWO"], "a=b");
        EXPECT_EQ(server.env.size(), 2u);
        dir = server.dir;
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_EQ(fileText(stopLog), "");
        useTestServer(server);
        EXPECT_STREQ(std::getenv("ONE"), "1");
        EXPECT_STREQ(std::getenv("TWO"), "a=b");
    }
    EXPECT_EQ(fileText(stopLog), "stopped\n");
    EXPECT_FALSE(fs::exists(dir));
    // The environment is as it was before.
    EXPECT_EQ(std::getenv("ONE"), nullptr);
    EXPECT_STREQ(std::getenv("TWO"), "earlier");
    unsetenv("TWO");
}

// A test process that ends without stopping its server (killed, crashed)
// leaves none running: the script's own watch stops it, and removes its
// directory, within a second or two.
TEST(ServerScripts, AServerGoesWithTheProcessThatStartedIt)
{
    const std::string stopLog = artifactPath("orphan.stops");
    fs::remove(stopLog);
    const char* source = std::getenv("VELORIN_SOURCE_DIR");
    const std::string path = artifactPath("orphan.sh");
    std::ofstream(path) << "#!/usr/bin/env bash\n"
                           "set -euo pipefail\n"
                           ". '" << (source != nullptr ? source : ".") << "/tools/servers/pid_file.sh'\n"
                           "start() { sleep 30 </dev/null >/dev/null 2>&1 & write_pid_file \"$dir/pid\" $!; }\n"
                           "stop() { stop_by_pid_file \"$dir/pid\"; echo stopped >>'" << stopLog << "'; }\n"
                           "run_server_script \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    std::array<int, 2> report{};
    ASSERT_EQ(pipe(report.data()), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Starts the server and ends at once, as a killed test would.
        TestServer server;
        const bool started = runServerScript(server, path.c_str()) == serverRunning;
        const std::string words = started ? server.dir : std::string("not started: ") + server.why;
        (void)write(report[1], words.data(), words.size());
        _exit(0);
    }
    close(report[1]);
    std::string dir;
    std::array<char, 512> chunk{};
    for (ssize_t got = 0; (got = read(report[0], chunk.data(), chunk.size())) > 0;) dir.append(chunk.data(), static_cast<std::size_t>(got));
    close(report[0]);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(dir.rfind("/tmp/velorin-servers-", 0), 0u) << dir;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(dir) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(fileText(stopLog), "stopped\n");
}

// A PATH holding only what the scripts need before they look for their
// servers: as on a machine where the server's package is not installed.
class WithoutServers : public testing::Test {
protected:
    void SetUp() override
    {
        bin = artifactPath("path-without-servers");
        fs::remove_all(bin);
        fs::create_directories(bin);
        for (const char* tool : {"bash", "sh", "dirname", "basename", "cat", "mkdir", "chmod", "id", "timeout"})
            fs::create_symlink(std::string("/usr/bin/") + tool, bin + "/" + tool);
        path = std::getenv("PATH");
        const char* ci = std::getenv("CI");
        if (ci != nullptr) wasCi = ci;
        setenv("PATH", bin.c_str(), 1);
        setenv("CI", "true", 1);
    }
    void TearDown() override
    {
        setenv("PATH", path.c_str(), 1);
        if (wasCi.empty()) unsetenv("CI");
        else setenv("CI", wasCi.c_str(), 1);
    }
    std::string bin;
    std::string path;
    std::string wasCi;
};

TEST_F(WithoutServers, AMissingServerFailsTheTestAndNamesIt)
{
    struct Case {
        const char* script;
        const char* missing;
    };
    // realtime-bus.sh asks for root before anything: run as root, the
    // missing bus comes next.
    std::vector<Case> cases{{"pulse.sh", "pulseaudio"}, {"jack.sh", "jackd"}};
    if (geteuid() == 0) cases.push_back({"realtime-bus.sh", "dbus-daemon"});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.script);
        TestServer server;
        Reported reported{};
        startRecorded(server, row.script, reported);
        EXPECT_FALSE(reported.started);
        ASSERT_EQ(reported.results.size(), 1);
        const testing::TestPartResult& result = reported.results.GetTestPartResult(0);
        EXPECT_TRUE(result.fatally_failed()) << result.message();
        EXPECT_NE(std::string(result.message()).find(std::string(row.missing) + " is not installed"), std::string::npos)
            << result.message();
    }
}

// ---- pid_file.sh ----

pid_t startSleeper(bool ignoreTerm)
{
    const pid_t child = fork();
    if (child == 0) {
        if (ignoreTerm) signal(SIGTERM, SIG_IGN);
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Runs the script's shell function on file; returns its exit status.
int pidFile(const char* function, const std::string& file, const std::string& pid = "")
{
    const char* source = std::getenv("VELORIN_SOURCE_DIR");
    const std::string command = "bash -c '. \"$0\" && " + std::string(function) + " \"$1\" $2' '" +
                                std::string(source != nullptr ? source : ".") + "/tools/servers/pid_file.sh' '" +
                                file + "' " + pid;
    return std::system(command.c_str());
}

bool stillRunning(pid_t child)
{
    return waitpid(child, nullptr, WNOHANG) == 0;
}

TEST(PidFile, StopsTheRecordedProcessAndOnlyThatOne)
{
    const std::string file = artifactPath("sleeper.pid");
    struct Case {
        const char* what;
        bool ignoreTerm;
        bool sameStart;   // the file's start time is the process's own
        bool stopped;
    };
    const Case cases[] = {
        {"a process that ends on SIGTERM", false, true, true},
        {"a process that ignores SIGTERM gets SIGKILL", true, true, true},
        {"a pid given to another process meanwhile is left alone", false, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const pid_t child = startSleeper(row.ignoreTerm);
        ASSERT_GT(child, 0);
        // The sleeper has replaced the child's image once its name reads so.
        for (int i = 0; i < 200 && fileText("/proc/" + std::to_string(child) + "/comm") != "sleep\n"; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(pidFile("write_pid_file", file, std::to_string(child)), 0);
        if (!row.sameStart) std::ofstream(file) << child << " 1\n";
        EXPECT_EQ(pidFile("stop_by_pid_file", file), 0);
        const bool running = stillRunning(child);
        EXPECT_EQ(!running, row.stopped);
        EXPECT_FALSE(fs::exists(file));
        if (running) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

} // namespace
