#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error in it, and
# `apt-get install ./velorin_*.deb` into a fresh Debian 12 root brings in what
# it needs, after which the installed program answers --version and
# --list-outputs there and shows its window, with its icon, on an Xvfb
# display, and natively on a Wayland compositor (weston, headless).
#   tests/package_install_test.sh [PACKAGE.deb]
# Without a package it builds one with tools/package.sh. Exit status 77
# (a skip for ctest) with "cannot run on this machine:" and the reason
# where the root cannot be made (not root, no mirror or no room for it);
# a tool that is not installed skips it too, but fails it under CI
# (CI=true).
#
# The minbase root is made once and kept in $VELORIN_TEST_ROOT_CACHE (default
# /var/cache/velorin-test-root, outside any clone, so that a clean clone in CI
# still finds it); each run installs into a fresh copy of it. The packages
# apt downloads are kept there too, so that a second run fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

cache="${VELORIN_TEST_ROOT_CACHE:-/var/cache/velorin-test-root}"
mirror="${VELORIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
skip() { echo "package_install_test: skipped: cannot run on this machine: $*"; exit 77; }
not_installed() {
  [ "${CI:-}" = true ] && fail "not installed, under CI: $* (tools/install-deps.sh --test installs it)"
  echo "package_install_test: skipped: not installed: $*"
  exit 77
}
fail() { echo "package_install_test: FAILED: $*" >&2; exit 1; }
step() { echo "package_install_test: $* ($(( SECONDS - started )) s)"; }
started=$SECONDS

deb="${1:-}"
if [ -z "$deb" ]; then
  deb=$(tools/package.sh | tail -n 1)
  step "built $deb"
fi
[ -f "$deb" ] || fail "no package $deb"
deb=$(realpath "$deb")

if command -v lintian >/dev/null; then
  # Lintian warns when run as root; only its verdicts matter here.
  report=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
  [ -n "$report" ] && echo "$report"
  if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
  step "lintian: no error"
else
  [ "${CI:-}" = true ] && fail "not installed, under CI: lintian (tools/install-deps.sh --test installs it)"
  echo "package_install_test: lintian is not installed; the package is not checked by it"
fi

[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian root needs root (chroot)"
command -v debootstrap >/dev/null || not_installed "debootstrap"

mkdir -p "$cache/archives"
exec 9>"$cache/.lock"
flock 9
if [ ! -f "$cache/base/etc/debian_version" ]; then
  rm -rf "$cache/base.new"
  if ! debootstrap --variant=minbase bookworm "$cache/base.new" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$cache/base.new"
    skip "debootstrap could not make a Debian 12 root from $mirror (see $cache/debootstrap.log)"
  fi
  mv "$cache/base.new" "$cache/base"
  step "made the minbase root in $cache/base"
fi
root=$(mktemp -d /var/tmp/velorin-root.XXXXXX)
cp -a "$cache/base/." "$root/"
# Linked rather than copied where the two share a file system: apt only
# adds and removes whole files there.
cp -al "$cache/archives/." "$root/var/cache/apt/archives/" 2>/dev/null ||
  cp -a "$cache/archives/." "$root/var/cache/apt/archives/" 2>/dev/null || true
flock -u 9

xvfb_pid=""
program_pid=""
weston_dir=""
# What the test started, ended by its process id; the test's own verdict
# is kept as the exit status.
cleanup() {
  local status=$?
  for pid in $program_pid $xvfb_pid; do
    if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  [ -z "$weston_dir" ] || tools/servers/weston.sh stop "$weston_dir"
  rm -rf --one-file-system "$root"
  exit "$status"
}
trap cleanup EXIT
step "fresh root in $root"

cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get update -qq >"$root/tmp/apt-update.log" 2>&1 ||
  { cat "$root/tmp/apt-update.log"; skip "the Debian mirror $mirror cannot be reached from the root"; }
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" >"$root/tmp/apt-install.log" 2>&1 ||
  { tail -n 30 "$root/tmp/apt-install.log"; fail "apt-get install ./$(basename "$deb") failed"; }
step "installed with apt-get"
flock 9
cp -an "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true
flock -u 9

for path in /usr/bin/velorin /usr/share/velorin/resources.json /usr/share/applications/org.velorin.Velorin.desktop \
            /usr/share/metainfo/org.velorin.Velorin.metainfo.xml /usr/share/icons/hicolor/scalable/apps/org.velorin.Velorin.svg \
            /usr/share/icons/hicolor/48x48/apps/org.velorin.Velorin.png /usr/share/man/man1/velorin.1.gz \
            /usr/bin/velorin-score /usr/share/man/man1/velorin-score.1.gz \
            /usr/share/doc/velorin/copyright /usr/share/doc/velorin/changelog.gz; do
  [ -e "$root$path" ] || fail "the installed root has no $path"
done

version=$(in_root velorin --version) || fail "velorin --version failed"
echo "$version"
grep -qx 'Velorin 1.00E' <<<"$(head -n 1 <<<"$version")" || fail "--version does not start with \"Velorin 1.00E\""
grep -q 'Qt 6\.' <<<"$version" || fail "--version names no Qt version"
grep -q 'FluidSynth 2\.' <<<"$version" || fail "--version names no FluidSynth version"

outputs=$(in_root velorin --list-outputs) || fail "velorin --list-outputs failed"
echo "$outputs"
grep -q '^--soundfont=/usr/share/sounds/sf[23]/.* (default)$' <<<"$outputs" ||
  fail "--list-outputs does not offer the recommended SoundFont as the default"
step "--version and --list-outputs answer in the root"

<<<<<<< HEAD
command -v Xvfb >/dev/null || not_installed "Xvfb (xvfb); the installed program's window is not tried"
command -v xwininfo >/dev/null || not_installed "xwininfo (x11-utils); the installed program's window is not looked for"
=======
# The score tool keeps a piece in each of its formats; its WAV renderer is
# the installed module, found in the program's private library directory.
ls "$root"/usr/lib/*/velorin/velorin-wav.so >/dev/null 2>&1 || fail "the installed root has no velorin-wav.so"
for format in mid musicxml wav; do
  in_root velorin-score --time 1766601234 --tonic E --mode minor --format "$format" --output "/tmp/piece.$format" ||
    fail "velorin-score --format $format failed in the root"
  [ -s "$root/tmp/piece.$format" ] || fail "velorin-score --format $format wrote nothing"
done
step "velorin-score writes a MIDI file, a score and a WAV file in the root"

command -v Xvfb >/dev/null || skip "Xvfb is not installed; the installed program's window is not tried"
command -v xwininfo >/dev/null || skip "xwininfo is not installed; the installed program's window is not looked for"
>>>>>>> main
# The root shares the network namespace, so the program reaches the server's
# abstract socket without the socket directory being visible in the root.
# -displayfd: the server picks a free display, so that other servers on
# this machine are left alone, and writes its number when it is ready.
# -noreset: the program connects twice (a check, then Qt), and a server
# resetting after its last client left may refuse the second connection.
: >"$root/tmp/display"
Xvfb -displayfd 8 -nolisten tcp -noreset -screen 0 1024x768x24 8>>"$root/tmp/display" >"$root/tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
  display=$(tr -dc 0-9 <"$root/tmp/display")
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$display" ] || { cat "$root/tmp/xvfb.log"; fail "Xvfb did not start"; }
in_root env DISPLAY=":$display" velorin >"$root/tmp/velorin.log" 2>&1 &
program_pid=$!
# Qt may name the window before it gives it its icon: both are waited for.
window=""
icon=0
for _ in $(seq 1 100); do
  window=$(xwininfo -display ":$display" -root -tree 2>/dev/null | awk '/"Velorin": \(/ {print $1; exit}')
  if [ -n "$window" ]; then
    # The window carries the installed icon, at its sizes, for the window manager.
    icon=$(xprop -display ":$display" -id "$window" _NET_WM_ICON 2>&1 | grep -a -c 'Icon (' || true)
    if [ "$icon" -ge 5 ]; then
      step "the installed program shows its window on display :$display, with its icon at $icon sizes"
      break
    fi
  fi
  kill -0 "$program_pid" 2>/dev/null || { cat "$root/tmp/velorin.log"; fail "the installed program ended before showing its window"; }
  sleep 0.2
done
if [ "$icon" -lt 5 ]; then
  cat "$root/tmp/velorin.log"
  [ -n "$window" ] && fail "the installed program's window shows no icon of its sizes (_NET_WM_ICON) within 20 s"
  fail "the installed program showed no window within 20 s"
fi
if kill "$program_pid" 2>/dev/null; then wait "$program_pid" 2>/dev/null || true; fi
program_pid=""

# Natively on Wayland, with no X server named: the package brings Qt's
# Wayland platform. The compositor runs outside the root, its socket in the
# root's /tmp; the client library's protocol trace shows the window made.
command -v weston >/dev/null || skip "weston is not installed; the installed program is not tried on Wayland"
weston_dir="$root/tmp/weston"
mkdir -p "$weston_dir"
set +e
tools/servers/weston.sh start "$weston_dir"
weston_status=$?
set -e
[ "$weston_status" -eq 3 ] && { weston_dir=""; skip "weston cannot run here"; }
[ "$weston_status" -eq 0 ] || fail "weston did not start"
in_root env XDG_RUNTIME_DIR=/tmp/weston/runtime WAYLAND_DISPLAY=velorin-wayland WAYLAND_DEBUG=1 velorin \
  >"$root/tmp/velorin-wayland.log" 2>&1 &
program_pid=$!
for _ in $(seq 1 100); do
  if grep -q 'xdg_toplevel@[0-9]*\.set_title("Velorin")' "$root/tmp/velorin-wayland.log" &&
     grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$root/tmp/velorin-wayland.log"; then
    step "the installed program shows its window natively on Wayland"
    exit 0
  fi
  kill -0 "$program_pid" 2>/dev/null || { tail -n 20 "$root/tmp/velorin-wayland.log"; fail "the installed program ended before showing its window on Wayland"; }
  sleep 0.2
done
tail -n 20 "$root/tmp/velorin-wayland.log"
fail "the installed program showed no window on Wayland within 20 s"
