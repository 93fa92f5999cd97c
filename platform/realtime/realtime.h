// Real-time scheduling for the threads whose lateness is heard (the timer
// thread, the synthesiser's audio thread), asked for as a desktop grants
// it, in this order:
//   1. SCHED_FIFO directly, where an rtprio limit (or root) allows it;
//   2. RealtimeKit (org.freedesktop.RealtimeKit1) on the system bus, which a
//      desktop's polkit policy grants to the user of a local session;
//   3. nothing: the thread keeps ordinary scheduling, and its owner its
//      lowered timer slack.
// A refusal is an expected answer on many machines and is not reported.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// How a thread was given real-time scheduling.
constexpr std::int32_t realtimeRefused = 0;
constexpr std::int32_t realtimeDirect = 1;
constexpr std::int32_t realtimeKit = 2;

// Asks for the thread tid (a kernel thread id) at priority, or at
// RealtimeKit's highest priority if that is lower. Waits at most 200 ms for
// the bus and the service: one that does not answer by then refuses.
std::int32_t makeThreadRealtime(std::int64_t tid, std::int32_t priority);

// SCHED_FIFO directly, at once; 1 when granted.
std::int32_t makeThreadRealtimeDirectly(std::int64_t tid, std::int32_t priority);

// The whole order on a thread of its own, so the caller never waits (and a
// thread with its own deadlines is not held up for up to 200 ms).
// The outcome (realtimeDirect, realtimeKit or realtimeRefused) is stored in
// *outcome unless it is null; the atomic must outlive the request.
void requestRealtimeLater(std::int64_t tid, std::int32_t priority, std::atomic<std::int32_t>* outcome);

// The calling thread's kernel id.
std::int64_t currentThreadId();

// The kernel ids of this process's threads that are named name (the name a
// library gives its thread, as /proc/self/task/TID/comm shows it) and still
// have ordinary scheduling, up to max of them in tids; returns how many.
std::size_t ordinaryThreadsNamed(const char* name, std::int64_t* tids, std::size_t max);
