# shellcheck shell=bash
# Sourced by the server scripts: keeps a server's pid in a file and stops
# it by that pid only. See README.md beside it for what a server script
# must do; in short:
#   SCRIPT start DIR   starts the server(s) in DIR, waits until they answer,
#                      writes DIR/env (NAME=VALUE lines its clients need);
#                      exit 0 when running; exit 3, with the reason on stderr,
#                      only when this machine cannot run it (a kernel feature
#                      missing, not root); any other status is a failure
#   SCRIPT stop DIR    stops what start started, by the pid files in DIR
#   With VELORIN_SERVER_OWNER=PID, start's servers also stop when that
#   process ends.
#
#   run_server_script "$@"    reads that command line into dir and calls
#                             the script's start or stop function
#   require_programs NAME...  fails the start (status 1) naming the first
#                             program that is not installed
#   write_pid_file FILE PID   records PID and when it started
#   stop_by_pid_file FILE     stops that process, politely first (five
#                             seconds), then for good; returns once it has
#                             gone, and removes the file

run_server_script() {
  if [ $# -lt 2 ] || [ -z "$2" ] || { [ "$1" != start ] && [ "$1" != stop ]; }; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
  fi
  # shellcheck disable=SC2034  # the script's functions read it
  dir=$2
  [ "$1" = stop ] && stop_by_pid_file "$dir/watch.pid"
  "$1"
  [ "$1" = start ] && watch_owner
  return 0
}

# With VELORIN_SERVER_OWNER naming a process (the test, as startTestServer
# sets it), what start started goes when that process goes, however it
# ends: a test killed or crashed before its stop leaves no server running,
# nor its directory.
watch_owner() {
  local owner=${VELORIN_SERVER_OWNER:-} started
  [ -n "$owner" ] || return 0
  started=$(process_start_time "$owner")
  (
    while [ -n "$started" ] && pid_file_process_alive "$owner" "$started"; do sleep 1; done
    rm -f "$dir/watch.pid"
    "$0" stop "$dir"
    rm -rf "$dir"
  ) </dev/null >/dev/null 2>&1 &
  write_pid_file "$dir/watch.pid" $!
}

require_programs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null || {
      echo "$(basename "$0"): $program is not installed (tools/install-deps.sh --test installs it)" >&2
      exit 1
    }
  done
}

# The process's start time in clock ticks since boot (field 22 of its stat
# line, read after the command name, which may hold spaces), or nothing
# when there is no such process. A pid the kernel gave to another process
# meanwhile has another start time.
process_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  # A zombie has ended; only its parent's wait is left.
  [ "$1" = Z ] && return 0
  echo "${20}"
}

write_pid_file() {
  echo "$2 $(process_start_time "$2")" >"$1"
}

# True while the process the file names is still the one it named.
pid_file_process_alive() {
  local pid=$1 started=$2 now
  now=$(process_start_time "$pid")
  [ -n "$now" ] && { [ -z "$started" ] || [ "$now" = "$started" ]; }
}

stop_by_pid_file() {
  local file=$1 pid started
  [ -f "$file" ] || return 0
  read -r pid started <"$file" || true
  if [ -n "$pid" ] && pid_file_process_alive "$pid" "$started"; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do pid_file_process_alive "$pid" "$started" || break; sleep 0.1; done
    # Only a process that is still there, and still the same one, is
    # killed; stop returns once it has gone, and what it held with it.
    if pid_file_process_alive "$pid" "$started"; then
      kill -9 "$pid" 2>/dev/null || true
      for _ in $(seq 50); do pid_file_process_alive "$pid" "$started" || break; sleep 0.1; done
    fi
  fi
  rm -f "$file"
}
