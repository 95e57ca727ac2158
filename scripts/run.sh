#!/usr/bin/env bash
# Builds the module and the substitute host and starts the host on demo data.
# Without a display it writes screenshots of every view instead (hvhost --screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD=${HV_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_BUILD_TESTS=OFF
cmake --build "$BUILD" -j"$(nproc)"
if [ ! -x "$BUILD/bin/hvhost" ]; then
  echo "hvhost is not built yet; the module and the substitute host are in $BUILD/bin"
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  out=${HV_SCREENSHOT_DIR:-$BUILD/screenshots}
  echo "No display: writing screenshots of every view to $out"
  QT_QPA_PLATFORM=offscreen exec "$BUILD/bin/hvhost" --screenshot "$out" "$@"
fi
exec "$BUILD/bin/hvhost" "$@"
