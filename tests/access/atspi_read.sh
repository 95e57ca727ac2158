#!/bin/bash
# One read of a grid row through AT-SPI: a private X server, a private session bus without
# service activation, the accessibility bus, the grid window, and the Python reader.
# Exit 77 (skipped) when the machine lacks Xvfb, the AT-SPI bus launcher or pyatspi.
set -u
WINDOW=$1
READER=$2
PYTHON=/usr/bin/python3
LAUNCHER=/usr/libexec/at-spi-bus-launcher
command -v Xvfb >/dev/null && command -v dbus-daemon >/dev/null && [ -x "$LAUNCHER" ] &&
  "$PYTHON" -c "import pyatspi" 2>/dev/null || { echo "Xvfb, dbus-daemon, at-spi2-core or python3-pyatspi missing"; exit 77; }

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

cat > "$WORK/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WORK</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/session.conf" --nofork --print-address=3 3>"$WORK/bus" &
PIDS+=($!)
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$WORK/display" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/bus" ] && [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/bus" ] && [ -s "$WORK/display" ] || { echo "FAIL: bus or X server did not start"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus")
export DISPLAY=:$(head -n1 "$WORK/display")
export XDG_RUNTIME_DIR=$WORK
"$LAUNCHER" --launch-immediately >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done

mkfifo "$WORK/hold"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$WINDOW" 60 <"$WORK/hold" >"$WORK/window.out" 2>&1 &
PIDS+=($!)
exec 5>"$WORK/hold"  # the window runs while this script holds its input open
for _ in $(seq 100); do grep -q ready "$WORK/window.out" && break; sleep 0.1; done
grep -q ready "$WORK/window.out" || { echo "FAIL: grid window did not start"; cat "$WORK/window.out"; exit 1; }
timeout 40 "$PYTHON" "$READER"
RC=$?
exec 5>&-
exit $RC
