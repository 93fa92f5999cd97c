#!/usr/bin/env bash
# The accessibility stack of a desktop session, of the tests' own: a session
# bus, the AT-SPI bus launcher (which runs the accessibility bus) and the
# AT-SPI registry on that bus, where programs publish what a screen reader
# reads and where clients such as pyatspi find them.
#   tools/servers/atspi.sh start DIR   starts them; DIR/env then holds the
#                                      session bus address and the runtime
#                                      directory their clients need
#   tools/servers/atspi.sh stop DIR    stops them by their pids
# Everything lives in DIR (the accessibility bus's socket too, under the
# runtime directory), so several run side by side. The session bus
# activates nothing: each server is started here and stopped by its pid.
# Clients find the accessibility bus by asking the session bus for it.
# Exit statuses as README.md says: a missing program or a server that does
# not come up is a failure, not a skip.
set -euo pipefail

launcher=/usr/libexec/at-spi-bus-launcher
registry=/usr/libexec/at-spi2-registryd

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/registry.pid"
  # The launcher ends the accessibility bus it runs; should it not, that
  # bus is stopped by its own pid.
  stop_by_pid_file "$dir/launcher.pid"
  stop_by_pid_file "$dir/a11y-bus.pid"
  stop_by_pid_file "$dir/session.pid"
}

fail() {
  echo "atspi.sh: $1" >&2
  stop
  exit 1
}

has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q "boolean true"
}

write_config() {
  cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/session_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

start() {
  require_programs dbus-daemon dbus-send pgrep "$launcher" "$registry"
  # The accessibility bus's socket goes under the runtime directory, which
  # must be private to its user.
  mkdir -p "$dir/runtime"
  chmod 700 "$dir/runtime"
  write_config
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/session_bus_socket"
  export XDG_RUNTIME_DIR="$dir/runtime"
  # Without a display the launcher publishes the bus on the session bus
  # only, never on an X server's root window.
  unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS

  dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile </dev/null >"$dir/session.log" 2>&1 &
  write_pid_file "$dir/session.pid" $!
  for _ in $(seq 100); do [ -S "$dir/session_bus_socket" ] && break; sleep 0.1; done
  [ -S "$dir/session_bus_socket" ] || fail "the session bus did not come up in 10 s: $(tail -n 3 "$dir/session.log" | tr '\n' ' ')"

  "$launcher" --launch-immediately --a11y=1 </dev/null >"$dir/launcher.log" 2>&1 &
  local launcher_pid=$!
  write_pid_file "$dir/launcher.pid" "$launcher_pid"
  local address=""
  for _ in $(seq 100); do
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | tr -d ' ') || true
    [ -n "$address" ] && break
    sleep 0.1
  done
  [ -n "$address" ] || fail "the accessibility bus did not come up in 10 s: $(tail -n 3 "$dir/launcher.log" | tr '\n' ' ')"
  # The launcher's child: the accessibility bus itself.
  local bus_pid
  bus_pid=$(pgrep -P "$launcher_pid" -x dbus-daemon | head -n 1) || true
  [ -n "$bus_pid" ] && write_pid_file "$dir/a11y-bus.pid" "$bus_pid"

  # Started here rather than activated by the accessibility bus, so that
  # it is stopped by its pid like the others.
  "$registry" </dev/null >"$dir/registry.log" 2>&1 &
  write_pid_file "$dir/registry.pid" $!
  local up=""
  for _ in $(seq 100); do
    DBUS_SESSION_BUS_ADDRESS=$address has_owner org.a11y.atspi.Registry && { up=yes; break; }
    sleep 0.1
  done
  [ -n "$up" ] || fail "the AT-SPI registry did not come up in 10 s: $(tail -n 3 "$dir/registry.log" | tr '\n' ' ')"

  {
    echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
    echo "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
  } >"$dir/env"
}

run_server_script "$@"
