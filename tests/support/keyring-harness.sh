#!/usr/bin/env bash
# A real secret service for tests: a private D-Bus session bus and an unlocked
# gnome-keyring-daemon on it, with their own home and runtime folders under
# BASE. Nothing of the user's own session is used or changed: the daemons get
# a clean environment that names only the private bus.
#
#   keyring-harness.sh up BASE     prints "bus=unix:path=BASE/bus.sock"
#   keyring-harness.sh down BASE   stops both daemons
# Exit code 77: dbus-daemon or gnome-keyring-daemon is not installed.
set -u -o pipefail

cmd=${1:-}
BASE=${2:-}
[ -n "$cmd" ] && [ -n "$BASE" ] || { echo "usage: $0 up|down BASE" >&2; exit 2; }

die() { echo "keyring-harness: $*" >&2; exit 1; }
skip() { echo "keyring-harness: $*" >&2; exit 77; }

stop_pid() {
    local file=$1 pid i
    [ -f "$file" ] || return 0
    pid=$(cat "$file")
    # Only a daemon we started: its command line names our folder or our bus config.
    if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/environ" 2>/dev/null | grep -q "TAVINOR_KEYRING_BASE=$BASE"; then
        kill "$pid" 2>/dev/null
        for i in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null
    fi
    rm -f "$file"
}

cmd_up() {
    local t i
    for t in dbus-daemon gnome-keyring-daemon setsid; do
        command -v "$t" >/dev/null 2>&1 || skip "$t is missing"
    done
    mkdir -p "$BASE/home" "$BASE/runtime" "$BASE/data" "$BASE/config" || die "cannot make $BASE"
    chmod 700 "$BASE/runtime"
    cat >"$BASE/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$BASE/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    local ENVS=(env -i PATH=/usr/bin:/bin HOME="$BASE/home" XDG_RUNTIME_DIR="$BASE/runtime"
                XDG_DATA_HOME="$BASE/data" XDG_CONFIG_HOME="$BASE/config"
                DBUS_SESSION_BUS_ADDRESS="unix:path=$BASE/bus.sock" TAVINOR_KEYRING_BASE="$BASE")
    "${ENVS[@]}" setsid dbus-daemon --config-file="$BASE/bus.conf" --nofork --nosyslog \
        </dev/null >"$BASE/dbus.log" 2>&1 &
    echo $! >"$BASE/dbus.pid"
    for i in $(seq 200); do
        [ -S "$BASE/bus.sock" ] && break
        kill -0 "$(cat "$BASE/dbus.pid")" 2>/dev/null || { cat "$BASE/dbus.log" >&2; die "dbus-daemon did not start"; }
        sleep 0.025
    done
    [ -S "$BASE/bus.sock" ] || die "dbus-daemon did not come up"
    # The login keyring is created and unlocked with the password on standard input.
    printf 'tavinor-test' | "${ENVS[@]}" setsid gnome-keyring-daemon --unlock --components=secrets --foreground \
        >"$BASE/keyring.log" 2>&1 &
    echo $! >"$BASE/keyring.pid"
    for i in $(seq 200); do
        if dbus-send --bus="unix:path=$BASE/bus.sock" --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q 'boolean true'; then
            echo "bus=unix:path=$BASE/bus.sock"
            return 0
        fi
        kill -0 "$(cat "$BASE/keyring.pid")" 2>/dev/null || { cat "$BASE/keyring.log" >&2; cmd_down; die "gnome-keyring-daemon ended"; }
        sleep 0.025
    done
    cmd_down
    die "the secret service did not appear on the bus"
}

cmd_down() {
    stop_pid "$BASE/keyring.pid"
    stop_pid "$BASE/dbus.pid"
    return 0
}

case "$cmd" in
up) cmd_up ;;
down) cmd_down ;;
*) die "unknown command $cmd" ;;
esac
