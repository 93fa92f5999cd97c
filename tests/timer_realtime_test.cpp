// Real-time priority as a desktop grants it, for an ordinary user: the
// timer thread of a player run as an unprivileged user gets SCHED_RR from
// RealtimeKit (on a system bus of the test's own, with polkit granting
// that user), and where the bus or the service is missing, or does not
// answer, it keeps ordinary scheduling within 200 ms and says nothing.
//
// The player is tests/helpers/realtime_player, run as the test user.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/realtime/realtime.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/test_servers.h"
#include "tests/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ChildRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readAll(int fd)
{
    std::string text;
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = read(fd, chunk.data(), chunk.size())) > 0) text.append(chunk.data(), static_cast<std::size_t>(got));
    return text;
}

// The test user may not be let into this checkout (a clone in a private
// directory): the player runs from a copy of its own, with copies of the
// sanitizers' suppressions, which it reads as it starts, in a directory that
// user may read. Returns the directory, empty when none could be made.
std::string readableDirectory()
{
    std::array<char, 32> directory{};
    std::snprintf(directory.data(), directory.size(), "/tmp/velorin-player-XXXXXX");
    if (mkdtemp(directory.data()) == nullptr) return {};
    chmod(directory.data(), 0755);
    return directory.data();
}

std::string copyInto(const std::string& directory, const std::string& path, const char* name, mode_t mode)
{
    const std::string copy = directory + "/" + name;
    std::error_code error;
    if (!std::filesystem::copy_file(path, copy, error)) return path;
    chmod(copy.c_str(), mode);
    return copy;
}

// The sanitizer's options (TSAN_OPTIONS, LSAN_OPTIONS) for the player, its
// suppressions file replaced by a copy in directory.
std::string playerSanitizerOptions(const char* variable, const std::string& directory, const char* copyName)
{
    const char* options = std::getenv(variable);
    if (options == nullptr) return {};
    std::string text(options);
    const std::string key = "suppressions=";
    const std::size_t at = text.find(key);
    if (at == std::string::npos || directory.empty()) return text;
    const std::size_t from = at + key.size();
    const std::size_t end = text.find(':', from);
    const std::string path = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return text.replace(from, path.size(), copyInto(directory, path, copyName, 0644));
}

// Runs the player as user (or as this process runs, when user is empty) in
// mode, with busAddress as the system bus.
ChildRun runPlayer(const std::string& user, const char* mode, const std::string& busAddress)
{
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    EXPECT_EQ(pipe(out.data()), 0);
    EXPECT_EQ(pipe(err.data()), 0);
    uid_t uid = 0;
    gid_t gid = 0;
    if (!user.empty()) {
        const passwd* entry = getpwnam(user.c_str());
        EXPECT_NE(entry, nullptr) << user;
        if (entry == nullptr) return {};
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    const std::string copyDir = readableDirectory();
    const std::string player =
        copyDir.empty() ? VELORIN_REALTIME_PLAYER : copyInto(copyDir, VELORIN_REALTIME_PLAYER, "realtime_player", 0755);
    const std::string tsanOptions = playerSanitizerOptions("TSAN_OPTIONS", copyDir, "tsan.supp");
    const std::string lsanOptions = playerSanitizerOptions("LSAN_OPTIONS", copyDir, "lsan.supp");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // No rtprio limit, as for a user of a desktop session.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        if (!user.empty() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(120);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.c_str(), 1);
        if (!tsanOptions.empty()) setenv("TSAN_OPTIONS", tsanOptions.c_str(), 1);
        if (!lsanOptions.empty()) setenv("LSAN_OPTIONS", lsanOptions.c_str(), 1);
        execl(player.c_str(), "realtime_player", mode, static_cast<char*>(nullptr));
        _exit(121);
    }
    close(out[1]);
    close(err[1]);
    ChildRun run;
    std::thread errReader([&] { run.err = readAll(err[0]); });
    run.out = readAll(out[0]);
    errReader.join();
    close(out[0]);
    close(err[0]);
    waitpid(pid, &run.status, 0);
    if (!copyDir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(copyDir, error);
    }
    return run;
}

int valueAfter(const std::string& text, const char* key)
{
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + std::strlen(key));
}

constexpr const char* needsRoot = "needs root to start a system bus and to run the player as another user";

} // namespace

TEST(RealtimeKit, GrantsTheTimerThreadOfAnUnprivilegedPlayer)
{
    if (geteuid() != 0) return skipCannotRunHere(needsRoot);
    TestServer bus;
    if (!startTestServer(bus, "realtime-bus.sh")) return;
    const ChildRun run = runPlayer(bus.env["VELORIN_TEST_USER"], "timer", bus.env["DBUS_SYSTEM_BUS_ADDRESS"]);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    EXPECT_EQ(valueAfter(run.out, "outcome "), realtimeKit) << run.out;
    const int policy = valueAfter(run.out, "policy ");
    EXPECT_TRUE(policy == SCHED_RR || policy == SCHED_FIFO) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(RealtimeKit, WithoutAnAnsweringServiceItFallsBackQuicklyAndSilently)
{
    // As another user than root, SCHED_FIFO is refused first as on a desktop.
    const std::string user = geteuid() == 0 ? "nobody" : "";
    // A bus that accepts the connection and never answers.
    const std::string silentPath = "/tmp/velorin-silent-bus-" + std::to_string(getpid());
    const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", silentPath.c_str());
    unlink(silentPath.c_str());
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    chmod(silentPath.c_str(), 0777);
    int accepted = -1;
    std::thread acceptor([&] { accepted = accept(silent, nullptr, nullptr); });

    struct Case {
        const char* what;
        std::string address;
    };
    const std::vector<Case> cases{
        {"no bus", "unix:path=/tmp/velorin-no-such-bus"},
        {"a bus that never answers", "unix:path=" + silentPath},
    };
    for (const Case& row : cases) {
        const ChildRun run = runPlayer(user, "call", row.address);
        ASSERT_TRUE(WIFEXITED(run.status)) << row.what;
        EXPECT_EQ(valueAfter(run.out, "outcome "), realtimeRefused) << row.what << ": " << run.out;
        EXPECT_EQ(valueAfter(run.out, "policy "), SCHED_OTHER) << row.what;
        const int ms = valueAfter(run.out, "ms ");
        EXPECT_GE(ms, 0) << row.what;
        // The request gives up after 200 ms; a loaded machine may add to it.
        if (timeAsserted) {
            EXPECT_LE(ms, 300) << row.what;
        }
        EXPECT_EQ(run.err, "") << row.what;
    }
    shutdown(silent, SHUT_RDWR);
    close(silent);
    acceptor.join();
    if (accepted >= 0) close(accepted);
    unlink(silentPath.c_str());
}

// FluidSynth asks for a priority above RealtimeKit's highest and is refused;
// the synthesiser's audio thread then gets one from RealtimeKit all the same.
TEST(RealtimeKit, GrantsTheAudioThreadOfAnUnprivilegedPlayer)
{
    if (geteuid() != 0) return skipCannotRunHere(needsRoot);
    TestServer pulse;
    if (!startTestServer(pulse, "pulse.sh")) return;
    TestServer bus;
    if (!startTestServer(bus, "realtime-bus.sh")) return;
    useTestServer(pulse);
    const ChildRun run = runPlayer(bus.env["VELORIN_TEST_USER"], "audio", bus.env["DBUS_SYSTEM_BUS_ADDRESS"]);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out << run.err;
    const int policy = valueAfter(run.out, "policy ");
    EXPECT_TRUE(policy == SCHED_RR || policy == SCHED_FIFO) << run.out << run.err;
    // FluidSynth's own warning about the refusal is not the player's to see.
    EXPECT_EQ(run.err.find("high priority"), std::string::npos) << run.err;
}
