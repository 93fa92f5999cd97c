#!/usr/bin/env bash
# Runs the tests that assert time, each RUNS times in a row (default 20),
# while as many busy loops as the machine has processors keep it loaded, as
# a build in the background would. Uses the plain build in build/ (run
# tools/test.sh first). Prints each test's passes and the load average.
#   tools/soak-timing.sh [RUNS [TESTS]]   TESTS: a ctest -R expression
# BUSY=N sets the number of busy loops (pulse_output_test brings its own:
# BUSY=0 runs it at the load it is written for).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20}"
tests="${2:-}"
[ -n "$tests" ] || tests='^(timer_events_test|timer_realtime_test|midi_record_test|midi_stamped_timing_test|playback_stop_test|playback_recorder_test|playback_release_test|pulse_output_test)$'

hogs=()
stop_hogs() { [ "${#hogs[@]}" -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true; }
trap stop_hogs EXIT
for _ in $(seq "${BUSY:-$(nproc)}"); do
  ( while :; do :; done ) &
  hogs+=($!)
done
sleep 2
echo "soak: ${BUSY:-$(nproc)} busy loops, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
# The eight side by side, each repeating on its own: they load the machine
# further, as the rest of a desktop would.
ctest --test-dir build -R "$tests" -j 8 --repeat until-fail:"$runs" --output-on-failure || status=1
echo "soak: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
