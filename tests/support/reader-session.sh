#!/bin/bash
# Runs a command as on a desktop where a screen reader already runs: a private
# session bus, the accessibility bus started and switched on (as a running
# reader leaves it) before the command starts, and an X server with a window
# manager, which hands the keyboard between windows as a desktop does. Nothing
# of the machine's own sessions is touched.
#   reader-session.sh COMMAND [ARGUMENTS...]
set -u
if [ "${1:-}" != "--inside" ]; then
  for tool in dbus-run-session dbus-send xvfb-run /usr/libexec/at-spi-bus-launcher openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "reader-session.sh: $tool is missing (scripts/packages.txt installs it)"; exit 1; }
  done
  # The accessibility bus keeps its state in the settings store and a folder in
  # the cache; both go to a home of the session's own, removed afterwards.
  home=$(mktemp -d "${TMPDIR:-/tmp}/reader-session.XXXXXX") || exit 1
  mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime" && chmod 700 "$home/runtime"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
    XDG_RUNTIME_DIR=$home/runtime \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside "$@"
  status=$?
  rm -rf "$home"
  exit "$status"
fi
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
manager_log=$HOME/openbox.log
openbox --sm-disable >"$manager_log" 2>&1 &
manager=$!
trap 'kill "$launcher" "$manager" 2>/dev/null; wait "$launcher" "$manager" 2>/dev/null' EXIT
# The window manager is in charge once it publishes the desktops it keeps; a
# loaded machine may take a while.
managed=no
for _ in $(seq 600); do
  if xdotool get_num_desktops >/dev/null 2>&1; then
    managed=yes
    break
  fi
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.1
done
[ "$managed" = yes ] || { echo "reader-session.sh: the window manager did not start:"; cat "$manager_log"; exit 1; }
owned=no
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
       string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
    owned=yes
    break
  fi
  sleep 0.1
done
[ "$owned" = yes ] || { echo "reader-session.sh: the accessibility bus did not start"; exit 1; }
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status "string:$property" variant:boolean:true >/dev/null || exit 1
done
# A reader listens to the focus as it moves; the application behaves
# differently once someone does (it sends and answers for its events).
"$(dirname "$0")/atspi-listener.py" &
reader=$!
trap 'kill "$reader" "$launcher" "$manager" 2>/dev/null; wait "$reader" "$launcher" "$manager" 2>/dev/null' EXIT
SORVANE_TEST_READER=1 QT_QPA_PLATFORM=xcb "$@"
