#!/usr/bin/env bash
# Runs a command inside a private X server with a window manager, as a desktop
# session has them, on a machine without one; takes both down afterwards and
# exits with the command's status. Usage: scripts/with-x.sh command [args...]
set -uo pipefail

for tool in Xvfb openbox xprop dbus-daemon; do
  if ! command -v "$tool" >/dev/null; then
    echo "with-x: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
xvfb="" wm="" bus=""
cleanup() {
  [ -n "$bus" ] && kill "$bus" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  echo "with-x: the X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# A session bus of its own. Without one, every Qt program on the display tries to
# start one for itself through a forked helper, which can hang for good in a
# sanitized, many-threaded process.
bus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1) || {
  echo "with-x: the session bus did not start" >&2
  exit 2
}
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
bus=$(sed -n 2p <<<"$bus_info")

# The window manager with its stock settings, whatever the user's are.
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "with-x: the window manager did not start" >&2
  cat "$work/wm.log" >&2
  exit 2
fi

# Under the sanitizers, what the session's system libraries keep is not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/x-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$@"
