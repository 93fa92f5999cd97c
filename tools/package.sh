#!/usr/bin/env bash
# Builds the Debian package velorin_<version>_<arch>.deb in build-package/ (or the
# directory given) from a Release build with Debian's hardening flags, and
# prints its path. Install it with: sudo apt-get install ./build-package/velorin_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-package}"
tools/install-deps.sh --package

# The flags Debian builds its own packages with (hardening, optimisation);
# CMake reads CXXFLAGS and LDFLAGS, not CPPFLAGS.
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/velorin_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/velorin_*.deb
