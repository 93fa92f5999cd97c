#!/usr/bin/env bash
# An X server of the tests' own (Xvfb) with a real window manager (openbox)
# on it, as a desktop session has them: the manager decorates, places and
# sizes the windows, and tells its clients what it allows them.
#   tools/servers/xvfb-wm.sh start DIR   starts both; DIR/env then holds the
#                                        DISPLAY line its clients need
#   tools/servers/xvfb-wm.sh stop DIR    stops them by their pids
# The display number is the first free one, as Xvfb finds it; everything
# else it makes lives in DIR, so several can run side by side. Exit
# statuses as README.md says: exit 3 only where no X server can listen here.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/wm.pid"
  stop_by_pid_file "$dir/xvfb.pid"
}

fail() {
  echo "xvfb-wm.sh: $1" >&2
  stop
  exit 1
}

alive() {
  local pid started
  read -r pid started <"$1"
  pid_file_process_alive "$pid" "$started"
}

start() {
  require_programs Xvfb openbox xprop
  # Xvfb listens on a socket in /tmp/.X11-unix, which it makes itself where
  # it may: a machine without a writable one runs no X server at all.
  if ! { [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null; } || [ ! -w /tmp/.X11-unix ]; then
    echo "xvfb-wm.sh: /tmp/.X11-unix cannot be written, so no X server can listen here" >&2
    exit 3
  fi
  mkdir -p "$dir/home"
  chmod 755 "$dir"
  : >"$dir/display"
  # -displayfd: Xvfb picks a free display and writes its number once it
  # accepts clients. -noreset: a server resetting after its last client
  # left may refuse the next.
  setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  write_pid_file "$dir/xvfb.pid" $!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    alive "$dir/xvfb.pid" || break
    sleep 0.1
  done
  [ -s "$dir/display" ] || fail "Xvfb did not come up in 10 s: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')"
  local display
  display=":$(tr -d '[:space:]' <"$dir/display")"

  # A home of its own, so that it reads the system's configuration and
  # writes nothing of the user's.
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_CACHE_HOME="$dir/home" DISPLAY="$display" \
    setsid openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 &
  write_pid_file "$dir/wm.pid" $!
  # The manager is up once the root window names its check window.
  for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    alive "$dir/wm.pid" || break
    sleep 0.1
  done
  DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    fail "openbox did not come up in 10 s: $(tail -n 3 "$dir/wm.log" | tr '\n' ' ')"
  echo "DISPLAY=$display" >"$dir/env"
}

run_server_script "$@"
