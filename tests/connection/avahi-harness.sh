#!/usr/bin/env bash
# A real mDNS network for the discovery test, confined to two private network
# namespaces joined by a veth pair in 198.18.0.0/24. Nothing is sent in the
# machine's own namespace, and no file of the machine is changed: each daemon
# gets its own D-Bus, and its run and service folders are bind mounts that live
# only in the daemon's private mount namespace.
#
#   avahi-harness.sh up BASE TAG       namespaces, veth, 2x (dbus-daemon + avahi-daemon)
#   avahi-harness.sh reload BASE TAG   the publishing daemon re-reads BASE/pub/services
#   avahi-harness.sh down BASE TAG     stops everything started here, deletes the namespaces
#
# Layout:  netns tvf-pub-TAG: lo, tvfpTAG 198.18.0.1/24  <-veth->  netns tvf-brw-TAG: lo, tvfbTAG 198.18.0.2/24
#          BASE/<pub|brw>/bus.sock   the namespace's private "system" bus
#          BASE/pub/services         the publishing daemon's static service files
# Exit code 77: namespaces cannot be made here (not root, no ip netns).
set -u -o pipefail

cmd=${1:-}
BASE=${2:-}
TAG=${3:-}
[ -n "$cmd" ] && [ -n "$BASE" ] && [ -n "$TAG" ] || { echo "usage: $0 up|reload|down BASE TAG" >&2; exit 2; }

NS_PUB=tvf-pub-$TAG
NS_BRW=tvf-brw-$TAG
IF_PUB=tvfp$TAG
IF_BRW=tvfb$TAG
IP_PUB=198.18.0.1
IP_BRW=198.18.0.2

HARNESS=avahi-harness
# shellcheck source=../support/netns-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/netns-common.sh"

write_configs() {
    local dir=$1 host=$2 ifname=$3
    mkdir -p "$dir/run" "$dir/services"
    : >"$dir/hosts"
    cat >"$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
    cat >"$dir/avahi.conf" <<EOF
[server]
host-name=$host
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$ifname
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-resolv-conf-dns-servers=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no
[reflector]
enable-reflector=no
EOF
}

make_namespaces() {
    local ns i
    for ns in "$NS_PUB" "$NS_BRW"; do
        ip netns add "$ns" 2>/dev/null || skip "cannot create network namespace $ns (ip netns add failed)"
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
            >/dev/null 2>&1 || true
        ip -n "$ns" link set lo up || die "lo up in $ns failed"
    done
    # Both ends are created inside the namespaces, never in the machine's own.
    ip -n "$NS_PUB" link add "$IF_PUB" type veth peer name "$IF_BRW" netns "$NS_BRW" || die "veth creation failed"
    ip -n "$NS_PUB" addr add "$IP_PUB/24" dev "$IF_PUB" || die "address on $IF_PUB failed"
    ip -n "$NS_BRW" addr add "$IP_BRW/24" dev "$IF_BRW" || die "address on $IF_BRW failed"
    ip -n "$NS_PUB" link set "$IF_PUB" multicast on up || die "$IF_PUB up failed"
    ip -n "$NS_BRW" link set "$IF_BRW" multicast on up || die "$IF_BRW up failed"
    for i in $(seq 100); do
        ip -n "$NS_PUB" -br link show "$IF_PUB" | grep -q LOWER_UP &&
            ip -n "$NS_BRW" -br link show "$IF_BRW" | grep -q LOWER_UP && return 0
        sleep 0.05
    done
    die "veth link did not come up"
}

# A daemon starts only in a namespace that holds nothing but lo and our veth end.
assert_private() {
    local ns=$1 ifname=$2 links
    assert_not_own "$ns"
    links=$(ip -n "$ns" -o link show | awk -F': ' '{sub(/@.*/,"",$2); print $2}' | sort | tr '\n' ' ')
    [ "$links" = "$(printf '%s\n' lo "$ifname" | sort | tr '\n' ' ')" ] || die "unexpected interfaces in $ns: $links"
}

start_bus() {
    local ns=$1 dir=$2 i
    ip netns exec "$ns" setsid dbus-daemon --config-file="$dir/bus.conf" --nofork --nosyslog \
        </dev/null >"$dir/dbus.log" 2>&1 &
    echo $! >"$dir/dbus.pid"
    for i in $(seq 200); do
        [ -S "$dir/bus.sock" ] && return 0
        kill -0 "$(cat "$dir/dbus.pid")" 2>/dev/null || break
        sleep 0.025
    done
    sed 's/^/    /' "$dir/dbus.log" >&2
    die "dbus-daemon in $ns did not come up"
}

spawn_avahi() {
    local ns=$1 dir=$2
    # A private /run (pid file and socket) and private service folders, visible
    # only inside the mount namespace that ip netns exec gives the daemon.
    ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus.sock" setsid sh -c '
        set -e
        mount -t tmpfs tmpfs /run
        mkdir -p /run/avahi-daemon
        mount --bind "$1" /etc/avahi/services
        if [ -e /etc/avahi/hosts ]; then mount --bind "$2" /etc/avahi/hosts; fi
        exec avahi-daemon -f "$3" --no-drop-root --no-chroot --no-rlimits --no-proc-title
    ' sh "$dir/services" "$dir/hosts" "$dir/avahi.conf" </dev/null >"$dir/avahi.log" 2>&1 &
    echo $! >"$dir/avahi.pid"
}

wait_avahi() {
    local ns=$1 dir=$2 i
    for i in $(seq 600); do
        grep -q 'Server startup complete' "$dir/avahi.log" 2>/dev/null && return 0
        kill -0 "$(cat "$dir/avahi.pid")" 2>/dev/null || break
        sleep 0.025
    done
    sed 's/^/    /' "$dir/avahi.log" >&2
    die "avahi-daemon in $ns did not start"
}

cmd_up() {
    [ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
    local t
    for t in ip dbus-daemon avahi-daemon setsid mount; do
        command -v "$t" >/dev/null 2>&1 || skip "$t is missing"
    done
    [ -d /etc/avahi/services ] || skip "/etc/avahi/services is missing (avahi-daemon not installed?)"
    drop_stale '^tvf-(pub|brw)-[0-9]+$'
    drop_ns "$NS_PUB"
    drop_ns "$NS_BRW"
    mkdir -p "$BASE"
    write_configs "$BASE/pub" "tvfpub$TAG" "$IF_PUB"
    write_configs "$BASE/brw" "tvfbrw$TAG" "$IF_BRW"
    trap 'cmd_down' EXIT
    make_namespaces
    assert_private "$NS_PUB" "$IF_PUB"
    assert_private "$NS_BRW" "$IF_BRW"
    start_bus "$NS_PUB" "$BASE/pub"
    start_bus "$NS_BRW" "$BASE/brw"
    spawn_avahi "$NS_PUB" "$BASE/pub"
    spawn_avahi "$NS_BRW" "$BASE/brw"
    wait_avahi "$NS_PUB" "$BASE/pub"
    wait_avahi "$NS_BRW" "$BASE/brw"
    trap - EXIT
    echo "pub=$NS_PUB brw=$NS_BRW bus=unix:path=$BASE/brw/bus.sock"
}

cmd_reload() {
    local pid
    pid=$(cat "$BASE/pub/avahi.pid" 2>/dev/null) || die "no publishing daemon"
    # Only a process inside our namespace is signalled.
    [ "$(stat -L -c %i "/proc/$pid/ns/net" 2>/dev/null)" = "$(stat -L -c %i "/run/netns/$NS_PUB" 2>/dev/null)" ] ||
        die "publishing daemon is gone"
    kill -HUP "$pid"
}

cmd_down() {
    drop_ns "$NS_BRW"
    drop_ns "$NS_PUB"
    ! ns_exists "$NS_BRW" && ! ns_exists "$NS_PUB"
}

case "$cmd" in
up) cmd_up ;;
reload) cmd_reload ;;
down) cmd_down ;;
*) die "unknown command $cmd" ;;
esac
