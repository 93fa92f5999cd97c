// For a test program that replaces the global operator new (include
// allocation_control.inc in exactly one file of it): counts the allocations
// made and those alive, and makes the nothrow forms fail on demand, as they do when memory
// is exhausted.
#pragma once

#include <atomic>

struct AllocationControl {
    std::atomic<long> made{0};                 // allocations made so far
    std::atomic<long> live{0};                 // allocations not yet released
    std::atomic<long> nothrowBeforeFailure{-1};  // -1: never fail; n: n more succeed, then all fail
    std::atomic<long> nothrowFailures{0};        // nothrow allocations refused so far
};

extern AllocationControl allocationControl;

// While alive, the nothrow allocations fail after `succeeding` more.
struct NothrowFailureAfter {
    explicit NothrowFailureAfter(long succeeding) { allocationControl.nothrowBeforeFailure = succeeding; }
    ~NothrowFailureAfter() { allocationControl.nothrowBeforeFailure = -1; }
    NothrowFailureAfter(const NothrowFailureAfter&) = delete;
    NothrowFailureAfter& operator=(const NothrowFailureAfter&) = delete;
};
