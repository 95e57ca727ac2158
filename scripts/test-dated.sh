#!/usr/bin/env bash
# The dated pass: the tests labelled "dated" under a clock that starts at the instants where dates
# turn (a new year's first seconds, a leap day, the last seconds of a quarter and of a year) and in
# time zones far apart, so that nothing in them depends on the day they happen to run. The clock
# runs on from there, so a test also crosses midnight. Monotonic time stays real (timers, timeouts).
#   bash scripts/test-dated.sh [BUILD_DIR] [ctest options]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-${HV_TEST_BUILD_DIR:-build-test}}
shift || true
command -v faketime >/dev/null || { echo "faketime is missing (Debian package \"faketime\"; scripts/install-deps.sh installs it)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen FAKETIME_DONT_FAKE_MONOTONIC=1
# The clock library is preloaded ahead of the sanitizer runtime, which would otherwise refuse to start.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
instants=(
  "UTC|2027-01-01 00:00:30"
  "UTC|2028-02-29 12:00:00"
  "UTC|2027-03-31 23:59:50"
  "UTC|2027-06-30 23:59:55"
  "UTC|2027-12-31 23:59:55"
  "Pacific/Kiritimati|2027-03-31 23:59:50"
  "America/Los_Angeles|2027-03-31 23:59:50"
)
failed=()
for instant in "${instants[@]}"; do
  tz=${instant%%|*}
  at=${instant#*|}
  echo "== dated pass: $at ($tz)"
  if ! TZ=$tz faketime "$at" ctest --test-dir "$BUILD" -L dated --output-on-failure -j"$(nproc)" "$@"; then
    failed+=("$at ($tz)")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "dated pass failed at: ${failed[*]}" >&2
  exit 1
fi
echo "dated pass: every instant passed"
