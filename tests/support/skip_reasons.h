// The reasons a test may give for not running, each in one form, so that
// .ci/run can tell them apart in the logs: a skip says "cannot run on this
// machine:" (not root, a kernel feature missing), the only reason that
// holds under CI, or "not installed:", which under CI (CI=true) is a
// failure instead. Each records the outcome and returns; the test then
// returns too:
//     if (geteuid() != 0) return skipCannotRunHere("needs root to mount a tmpfs");
#pragma once

#include <string>

// True when the tests run under CI (CI=true in the environment).
bool underCi();

// Skips the current test: this machine cannot run it, for reason.
void skipCannotRunHere(const std::string& reason);

// what (a program or a file, with its Debian package) is not installed:
// skips the current test, or fails it under CI.
void skipOrFailNotInstalled(const std::string& what);
