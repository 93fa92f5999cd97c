#!/usr/bin/env bash
# Installs, with apt-get, every Debian 12 package that building, running and
# testing Velorin needs. Idempotent: packages already present are not fetched
# again, and when all are present it returns without touching the network.
#   tools/install-deps.sh          build and run (with the GM SoundFont)
#   tools/install-deps.sh --package  also what tools/package.sh needs
#   tools/install-deps.sh --test   also the test and benchmark tools, and
#                                  what the package and desktop-file tests use
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev qt6-qpa-plugins qt6-wayland libqt6test6 libxcb1-dev libgl-dev fonts-dejavu-core
  libfluidsynth-dev librtmidi-dev libasound2-dev libjack-jackd2-dev libsdl2-dev libsystemd-dev
  fluid-soundfont-gm librsvg2-bin gzip
)
if [ "${1:-}" = "--package" ] || [ "${1:-}" = "--test" ]; then
  packages+=(dpkg-dev file)
fi
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev
             timgm6mb-soundfont jackd2 procps
             pulseaudio pulseaudio-utils dbus polkitd rtkit util-linux passwd
             appstream desktop-file-utils groff-base lintian debootstrap xvfb x11-utils
             musescore3 lilypond fluidsynth man-db openbox xdotool weston
             at-spi2-core python3-pyatspi gir1.2-atspi-2.0)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow real-time scheduling; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections 2>/dev/null || true
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
