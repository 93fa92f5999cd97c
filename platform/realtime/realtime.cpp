// Real-time scheduling through RealtimeKit, as its service asks: the
// process first sets RLIMIT_RTTIME no higher than the service's
// RTTimeUSecMax, then asks for a priority no higher than its
// MaxRealtimePriority; the service makes the thread SCHED_RR with
// SCHED_RESET_ON_FORK. sd-bus carries the calls, driven here with a
// deadline of our own: its blocking calls would wait for a bus that accepts
// the connection but never answers for as long as its own timeouts.
#include "platform/realtime/realtime.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kitService = "org.freedesktop.RealtimeKit1";
constexpr const char* kitPath = "/org/freedesktop/RealtimeKit1";
constexpr std::uint64_t answerWithinUs = 200000;

std::uint64_t nowUs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

struct Answer {
    bool arrived;
    sd_bus_message* reply;   // referenced while arrived, until released
};

int keepAnswer(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* answer = static_cast<Answer*>(data);
    answer->arrived = true;
    answer->reply = sd_bus_message_ref(message);
    return 1;
}

// Sends call and drives the bus until its answer or deadlineUs; the reply
// (null on a timeout) is the caller's to unref. The reply is an error
// message where the service refused.
sd_bus_message* callBy(sd_bus* bus, sd_bus_message* call, std::uint64_t deadlineUs)
{
    Answer answer{false, nullptr};
    sd_bus_slot* slot = nullptr;
    const std::uint64_t now = nowUs();
    if (now >= deadlineUs) return nullptr;
    if (sd_bus_call_async(bus, &slot, call, keepAnswer, &answer, deadlineUs - now) < 0) return nullptr;
    while (!answer.arrived) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) break;
        if (processed > 0) continue;
        const std::uint64_t at = nowUs();
        if (at >= deadlineUs) break;
        if (sd_bus_wait(bus, deadlineUs - at) < 0) break;
    }
    sd_bus_slot_unref(slot);
    return answer.reply;
}

bool isAnswer(sd_bus_message* reply)
{
    return reply != nullptr && sd_bus_message_is_method_error(reply, nullptr) == 0;
}

// One property of the service, of D-Bus type 'i' or 'x'; 1 when read.
int readKitProperty(sd_bus* bus, const char* name, char type, std::int64_t* value, std::uint64_t deadlineUs)
{
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kitService, kitPath, "org.freedesktop.DBus.Properties",
                                       "Get") < 0)
        return 0;
    int read = 0;
    if (sd_bus_message_append(call, "ss", kitService, name) >= 0) {
        sd_bus_message* reply = callBy(bus, call, deadlineUs);
        const char contents[2] = {type, '\0'};
        if (isAnswer(reply) && sd_bus_message_enter_container(reply, 'v', contents) > 0) {
            if (type == 'i') {
                std::int32_t small = 0;
                read = sd_bus_message_read_basic(reply, 'i', &small) > 0 ? 1 : 0;
                *value = small;
            } else {
                read = sd_bus_message_read_basic(reply, 'x', value) > 0 ? 1 : 0;
            }
        }
        sd_bus_message_unref(reply);
    }
    sd_bus_message_unref(call);
    return read;
}

// RLIMIT_RTTIME as the service requires: no higher than maxUs, hard limit
// included (a real-time thread that never sleeps is stopped, not left
// spinning).
int limitRealtimeRunning(std::int64_t maxUs)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return 0;
    const auto most = static_cast<rlim_t>(maxUs);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= most && limit.rlim_cur <= most) return 1;
    limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? most : std::min(limit.rlim_max, most);
    limit.rlim_cur = std::min(limit.rlim_cur == RLIM_INFINITY ? most : limit.rlim_cur, limit.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &limit) == 0 ? 1 : 0;
}

int askRealtimeKit(sd_bus* bus, std::int64_t tid, std::int32_t priority, std::uint64_t deadlineUs)
{
    std::int64_t highest = 0;
    std::int64_t rttimeMax = 0;
    if (readKitProperty(bus, "MaxRealtimePriority", 'i', &highest, deadlineUs) == 0) return 0;
    if (readKitProperty(bus, "RTTimeUSecMax", 'x', &rttimeMax, deadlineUs) == 0) return 0;
    if (highest < 1 || rttimeMax < 1 || limitRealtimeRunning(rttimeMax) == 0) return 0;
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kitService, kitPath, kitService, "MakeThreadRealtime") < 0)
        return 0;
    int granted = 0;
    const auto asked = static_cast<std::uint32_t>(std::clamp<std::int64_t>(priority, 1, highest));
    if (sd_bus_message_append(call, "tu", static_cast<std::uint64_t>(tid), asked) >= 0) {
        sd_bus_message* reply = callBy(bus, call, deadlineUs);
        granted = isAnswer(reply) ? 1 : 0;
        sd_bus_message_unref(reply);
    }
    sd_bus_message_unref(call);
    return granted;
}

int makeRealtimeThroughKit(std::int64_t tid, std::int32_t priority)
{
    const std::uint64_t deadlineUs = nowUs() + answerWithinUs;
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return 0;
    // The address sd_bus_open_system would use, but not its blocking start:
    // the connection, the authentication and Hello all run inside callBy.
    const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    int granted = 0;
    if (sd_bus_set_address(bus, address != nullptr ? address : "unix:path=/run/dbus/system_bus_socket") >= 0 &&
        sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_set_trusted(bus, 0) >= 0 && sd_bus_start(bus) >= 0)
        granted = askRealtimeKit(bus, tid, priority, deadlineUs);
    // Not flushed: a bus that never read our calls would hold us here.
    sd_bus_close_unref(bus);
    return granted;
}

} // namespace

std::int64_t currentThreadId() { return static_cast<std::int64_t>(syscall(SYS_gettid)); }

std::int32_t makeThreadRealtimeDirectly(std::int64_t tid, std::int32_t priority)
{
    sched_param param{};
    param.sched_priority = priority;
    return sched_setscheduler(static_cast<pid_t>(tid), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? 1 : 0;
}

std::int32_t makeThreadRealtime(std::int64_t tid, std::int32_t priority)
{
    if (makeThreadRealtimeDirectly(tid, priority) != 0) return realtimeDirect;
    if (makeRealtimeThroughKit(tid, priority) != 0) return realtimeKit;
    return realtimeRefused;
}

std::size_t ordinaryThreadsNamed(const char* name, std::int64_t* tids, std::size_t max)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    std::size_t found = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (found == max) break;
        char* end = nullptr;
        const long long tid = std::strtoll(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%lld/comm", tid);
        std::FILE* comm = std::fopen(path, "r");
        if (comm == nullptr) continue;   // the thread has ended meanwhile
        char seen[32] = {};
        const bool named = std::fgets(seen, sizeof seen, comm) != nullptr;
        std::fclose(comm);
        seen[std::strcspn(seen, "\n")] = '\0';
        if (!named || std::strcmp(seen, name) != 0) continue;
        const int policy = sched_getscheduler(static_cast<pid_t>(tid));
        if (policy < 0 || (policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) continue;
        tids[found++] = tid;
    }
    closedir(tasks);
    return found;
}

void requestRealtimeLater(std::int64_t tid, std::int32_t priority, std::atomic<std::int32_t>* outcome)
{
    std::thread([tid, priority, outcome] {
        const std::int32_t granted = makeThreadRealtime(tid, priority);
        if (outcome != nullptr) outcome->store(granted);
    }).detach();
}
