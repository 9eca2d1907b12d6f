#!/usr/bin/env bash
# Runs a command inside a private headless desktop session: temporary HOME and
# XDG folders, Xvfb, a session bus, an unlocked gnome-keyring and a stand-in
# notification server. Everything started here is stopped again by PID.
#
#   scripts/test-session.sh ctest --test-dir build
#
# Inside, KV_NOTIFY_LOG names the file where the notification stand-in records
# each notification.
set -euo pipefail

root=$(mktemp -d /tmp/kv-session-XXXXXX)
chmod 700 "$root"
pids=()
cleanup() {
    local status=$?
    for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$root"
    exit $status
}
trap cleanup EXIT INT TERM

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/run"
export XDG_DATA_HOME="$root/data"
export XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
export GTK_A11Y=none
export WEBKIT_DISABLE_COMPOSITING_MODE=1

# A German desktop, as the program's users run it: the locale is compiled into
# the session's own folder, the system's locale configuration stays untouched.
mkdir -p "$root/locale"
localedef -i de_DE -f UTF-8 "$root/locale/de_DE.UTF-8" >"$root/localedef.log" 2>&1 \
    || { echo "localedef de_DE.UTF-8 failed" >&2; cat "$root/localedef.log" >&2; exit 1; }
export LOCPATH="$root/locale"
unset LC_ALL LANGUAGE
export LANG=de_DE.UTF-8

# Display: Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [ -s "$root/display" ] && break; sleep 0.05; done
[ -s "$root/display" ] || { echo "Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$root/display")"
# A German user's keyboard map, without dead keys: every character the tests
# type has a key of its own (xdotool would otherwise map a missing one onto a
# spare key for the moment of the press, and a client reading the map late
# loses it).
setxkbmap -layout de -variant nodeadkeys
# The display's pointer rests in the corner, away from every page: windows
# of other tests opening and closing under it would make the page below it
# see pointer moves (the engine reports crossings as moves) no test sent.
xdotool mousemove --sync 0 0

# Session bus.
read -r DBUS_SESSION_BUS_ADDRESS dbus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
pids+=("$dbus_pid")

bus_has() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
wait_for_name() {
    for _ in $(seq 1 100); do bus_has "$1" && return 0; sleep 0.1; done
    echo "$1 did not appear on the session bus" >&2
    return 1
}

# Keyring with the Secret Service, unlocked with a throw-away password.
printf 'kv-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$root/keyring.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.secrets

# Notification stand-in that records every notification.
export KV_NOTIFY_LOG="$root/notifications.log"
/usr/bin/python3 -m dbusmock --session --template notification_daemon -l "$KV_NOTIFY_LOG" >"$root/dbusmock.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.Notifications

"$@"
