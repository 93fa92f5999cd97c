#!/usr/bin/env bash
# An X server of the tests' own (Xvfb) with a real window manager (openbox)
# on it, as a desktop session has them: the manager decorates, places and
# sizes the windows, and tells its clients what it allows them.
#   tools/servers/xvfb-wm.sh start DIR   starts both; DIR/env then holds the
#                                        DISPLAY line its clients need
#   tools/servers/xvfb-wm.sh stop DIR    stops them by their pids
# The display number is the first free one, as Xvfb finds it. Everything
# else it makes lives in DIR, so several can run side by side. Exit status
# 3: the servers cannot run here.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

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

start() {
  command -v Xvfb >/dev/null || { echo "xvfb-wm.sh: Xvfb is not installed (xvfb)" >&2; exit 1; }
  command -v openbox >/dev/null || { echo "xvfb-wm.sh: openbox is not installed" >&2; exit 1; }
  command -v xprop >/dev/null || { echo "xvfb-wm.sh: xprop is not installed (x11-utils)" >&2; exit 1; }
  # Xvfb listens on a socket in /tmp/.X11-unix, which it makes itself when
  # it may: a machine without a writable one runs no X server at all.
  if ! { [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null; } || [ ! -w /tmp/.X11-unix ]; then
    echo "xvfb-wm.sh: /tmp/.X11-unix cannot be written, so no X server can listen here" >&2
    exit 3
  fi
  mkdir -p "$dir/home"
  chmod 755 "$dir"
  : >"$dir/display"
  # -displayfd: Xvfb picks a free display and writes its number once it
  # accepts clients.
  setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$dir/display" ] || fail "Xvfb did not come up (see $dir/xvfb.log)"
  local display=":$(tr -d '[:space:]' <"$dir/display")"

  # Its own home, so that it reads the system's configuration and writes
  # nothing of the user's.
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home" XDG_CACHE_HOME="$dir/home" DISPLAY="$display" \
    setsid openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 &
  echo $! >"$dir/wm.pid"
  # The manager is up once the root window names its check window.
  for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$(cat "$dir/wm.pid")" 2>/dev/null || break
    sleep 0.1
  done
  DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    fail "openbox did not come up (see $dir/wm.log)"
  echo "DISPLAY=$display" >"$dir/env"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
