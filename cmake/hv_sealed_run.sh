#!/usr/bin/env bash
# Runs one test command sealed from the user's machine: a HOME, XDG folders, a temporary folder
# and a session-bus address of its own, removed when it ends, so that a test neither reads the
# user's settings nor leaves anything in the home or temporary folders. The document font cache
# is shared by all tests (HV_TEST_CACHE), because building it costs seconds.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/hvtest-XXXXXX") || { echo "hv_sealed_run: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/home" "$base/config" "$base/data" "$base/state" "$base/tmp" "$base/runtime" || exit 1
chmod 700 "$base/runtime"
export HOME="$base/home" XDG_CONFIG_HOME="$base/config" XDG_DATA_HOME="$base/data" XDG_STATE_HOME="$base/state"
export TMPDIR="$base/tmp" XDG_RUNTIME_DIR="$base/runtime"
# A test that needs a bus starts its own; none reaches the user's.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$base/runtime/no-session-bus"
if [ -n "${HV_TEST_CACHE:-}" ]; then
  mkdir -p "$HV_TEST_CACHE" && export XDG_CACHE_HOME="$HV_TEST_CACHE"
else
  export XDG_CACHE_HOME="$base/cache"
fi
"$@"
