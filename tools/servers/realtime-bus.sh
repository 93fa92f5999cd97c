#!/usr/bin/env bash
# A system message bus of the tests' own with polkit and RealtimeKit on it,
# set up as a desktop has them: RealtimeKit asks polkit, and a polkit rule
# of this configuration grants real-time scheduling to one unprivileged
# user, as an active local session's user is granted it.
#   tools/servers/realtime-bus.sh start DIR [USER]   starts the three; DIR/env
#                                                    then holds the bus address
#                                                    and the user
#   tools/servers/realtime-bus.sh stop DIR           stops them by their pids
# Without USER, a system user of this start's own is made (velorin-rt-PID)
# and stop removes it again; a USER that exists is used as it is and kept.
# The rule is seen by this polkitd alone: it runs in a mount namespace of
# its own, with DIR/rules.d over /etc/polkit-1/rules.d. Exit statuses as
# README.md says: 3 when not root or without mount namespaces.
set -euo pipefail

user=${3:-}

polkitd=/usr/lib/polkit-1/polkitd
rtkitd=/usr/libexec/rtkit-daemon

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop_one() {
  stop_by_pid_file "$dir/$1.pid"
}

# The user this start made, named in DIR/made-user, goes with the servers:
# after them, since rtkit-daemon holds it as a user it serves.
remove_made_user() {
  local made
  [ -f "$dir/made-user" ] || return 0
  made=$(cat "$dir/made-user")
  if getent passwd "$made" >/dev/null; then
    userdel "$made" 2>/dev/null || echo "realtime-bus.sh: cannot remove the user $made" >&2
  fi
  rm -f "$dir/made-user"
}

stop() {
  stop_one rtkit
  stop_one polkit
  stop_one bus
  remove_made_user
}

cannot_run() {
  echo "realtime-bus.sh: $1" >&2
  exit 3
}

fail() {
  echo "realtime-bus.sh: $1" >&2
  stop
  exit 1
}

# The last lines of a log, on one line, for a failure's message.
log_tail() {
  tail -n 3 "$1" 2>/dev/null | tr '\n' ' '
}

# Waits until NAME has an owner on the bus.
wait_for_name() {
  for _ in $(seq 100); do
    dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      "string:$1" 2>/dev/null | grep -q "boolean true" && return 0
    sleep 0.1
  done
  return 1
}

write_config() {
  cat >"$dir/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
</busconfig>
CONF
  mkdir -p "$dir/rules.d"
  cat >"$dir/rules.d/50-velorin-test.rules" <<RULES
polkit.addRule(function(action, subject) {
    if ((action.id == "org.freedesktop.RealtimeKit1.acquire-real-time" ||
         action.id == "org.freedesktop.RealtimeKit1.acquire-high-priority") &&
        subject.user == "$user") {
        return polkit.Result.YES;
    }
});
RULES
  chmod 755 "$dir/rules.d"
  chmod 644 "$dir/rules.d/50-velorin-test.rules"
}

start() {
  [ "$(id -u)" -eq 0 ] || cannot_run "needs root (a system bus, a system user, a bind mount)"
  require_programs dbus-daemon dbus-send "$polkitd" "$rtkitd" useradd userdel unshare
  unshare --mount --propagation private true 2>/dev/null ||
    cannot_run "no mount namespace can be made here (unshare --mount: $(unshare --mount true 2>&1 | head -n 1))"
  mkdir -p "$dir"
  if [ -z "$user" ]; then
    user="velorin-rt-$$"
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      fail "cannot create the user $user"
    echo "$user" >"$dir/made-user"
  else
    getent passwd "$user" >/dev/null || fail "no user $user"
  fi
  mkdir -p "$dir"
  chmod 755 "$dir"
  write_config
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"

  dbus-daemon --config-file="$dir/system.conf" --nofork --nopidfile </dev/null >"$dir/bus.log" 2>&1 &
  write_pid_file "$dir/bus.pid" $!
  for _ in $(seq 100); do [ -S "$dir/system_bus_socket" ] && break; sleep 0.1; done
  [ -S "$dir/system_bus_socket" ] || fail "the bus did not come up in 10 s: $(log_tail "$dir/bus.log")"

  unshare --mount --propagation private sh -c \
    "mount --bind '$dir/rules.d' /etc/polkit-1/rules.d && exec $polkitd --no-debug" \
    </dev/null >"$dir/polkit.log" 2>&1 &
  write_pid_file "$dir/polkit.pid" $!
  wait_for_name org.freedesktop.PolicyKit1 || fail "polkitd did not come up in 10 s: $(log_tail "$dir/polkit.log")"

  # rtkit-daemon sets its own file size limit to 0, so its log goes through
  # a pipe, not into a file it writes itself. Limits raised above the
  # defaults only so that many test runs in a row are not refused as a
  # burst; the priority and RLIMIT_RTTIME caps are RealtimeKit's own. It also
  # limits the processes of its user to a few, which its canary threads
  # would use up when two of these run at once: the canary (a watchdog for
  # real-time threads that hang the machine) is left out.
  "$rtkitd" --stderr --actions-burst-sec=1 --actions-per-burst-max=1000 \
    --processes-per-user-max=1000 --threads-per-user-max=1000 --no-canary \
    </dev/null > >(cat >"$dir/rtkit.log") 2>&1 &
  write_pid_file "$dir/rtkit.pid" $!
  wait_for_name org.freedesktop.RealtimeKit1 || fail "rtkit-daemon did not come up in 10 s: $(log_tail "$dir/rtkit.log")"

  echo "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS" >"$dir/env"
  echo "VELORIN_TEST_USER=$user" >>"$dir/env"
}

run_server_script "$@"
