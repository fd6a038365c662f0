#!/usr/bin/env bash
# A private network for the camera search: two network namespaces of their
# own joined by a veth pair that is made inside them. Nothing is sent in the
# machine's own namespace, and no file of the machine is changed.
#
#   ptzsearch-harness.sh up TAG PREFIX [CAMERA_ADDRESS...]
#   ptzsearch-harness.sh down TAG
#
# Layout (PREFIX 22, 23 or 24; the network is 198.19.4.0/PREFIX):
#   netns tvs-app-TAG  lo, tvsaTAG 198.19.4.1/PREFIX, added with noprefixroute;
#                      the network and the default route go via 198.19.4.2
#                      (onlink), so probing every host leaves one neighbour
#                      entry instead of one per host, and both the limited and
#                      the directed broadcast leave through the veth
#   netns tvs-cam-TAG  lo, tvscTAG 198.19.4.2/PREFIX and each CAMERA_ADDRESS/PREFIX;
#                      no forwarding: what is not addressed to one of them ends here
#
# Exit code 77: namespaces cannot be made here (not root, ip missing).
set -u -o pipefail

cmd=${1:-}
TAG=${2:-}
[ -n "$cmd" ] && [ -n "$TAG" ] || { echo "usage: $0 up TAG PREFIX [ADDRESS...] | down TAG" >&2; exit 2; }
case "$TAG" in *[!0-9]*) echo "ptzsearch-harness: TAG must be a number (the test's process id)" >&2; exit 2 ;; esac

NS_APP=tvs-app-$TAG
NS_CAM=tvs-cam-$TAG
IF_APP=tvsa$TAG
IF_CAM=tvsc$TAG
IP_APP=198.19.4.1
IP_GW=198.19.4.2

# While `up` runs, a trap takes down whatever it made when it fails or is stopped.
HARNESS=ptzsearch-harness
# shellcheck source=../support/netns-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/netns-common.sh"

# The namespace must not be the one this script runs in, and must hold
# nothing but lo and our veth end.
assert_private() {
    local ns=$1 ifname=$2 links
    assert_not_own "$ns"
    links=$(ip -n "$ns" -o link show | awk -F': ' '{sub(/@.*/,"",$2); print $2}' | sort | tr '\n' ' ')
    [ "$links" = "$(printf '%s\n' lo "$ifname" | sort | tr '\n' ' ')" ] || die "unexpected interfaces in $ns: $links"
}

cmd_up() {
    local prefix=${1:-}
    shift || true
    case "$prefix" in 22 | 23 | 24) ;; *) echo "ptzsearch-harness: PREFIX must be 22, 23 or 24" >&2; exit 2 ;; esac
    [ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
    command -v ip >/dev/null 2>&1 || skip "ip (iproute2) is missing"
    drop_stale '^tvs-(app|cam)-[0-9]+$'
    drop_ns "$NS_APP"
    drop_ns "$NS_CAM"
    trap 'cmd_down >/dev/null 2>&1' EXIT
    trap 'exit 1' INT TERM
    local ns addr i
    for ns in "$NS_APP" "$NS_CAM"; do
        ip netns add "$ns" 2>/dev/null || skip "cannot create network namespace $ns (ip netns add failed)"
        # IPv4 only, nothing forwarded.
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
            net.ipv4.ip_forward=0 >/dev/null 2>&1 || true
    done
    # Both ends are made inside the namespaces, never in the machine's own.
    ip -n "$NS_APP" link add "$IF_APP" type veth peer name "$IF_CAM" netns "$NS_CAM" || die "veth creation failed"
    assert_private "$NS_APP" "$IF_APP"
    assert_private "$NS_CAM" "$IF_CAM"

    # One ip process per side (each start of ip costs time on a busy machine).
    {
        echo "link set lo up"
        echo "addr add $IP_GW/$prefix brd + dev $IF_CAM"
        for addr in "$@"; do echo "addr add $addr/$prefix brd + dev $IF_CAM"; done
        echo "link set $IF_CAM up"
    } | ip -n "$NS_CAM" -batch - || die "the camera side could not be set up"
    printf '%s\n' "link set lo up" \
        "addr add $IP_APP/$prefix brd + dev $IF_APP noprefixroute" \
        "link set $IF_APP up" \
        "route add 198.19.4.0/$prefix via $IP_GW dev $IF_APP onlink" \
        "route add default via $IP_GW dev $IF_APP onlink" |
        ip -n "$NS_APP" -batch - || die "the app side could not be set up"
    for i in $(seq 100); do
        ip -n "$NS_APP" -br link show "$IF_APP" | grep -q LOWER_UP &&
            ip -n "$NS_CAM" -br link show "$IF_CAM" | grep -q LOWER_UP && {
            trap - EXIT INT TERM
            echo "app=$NS_APP cam=$NS_CAM"
            return 0
        }
        sleep 0.05
    done
    die "veth link did not come up"
}

cmd_down() {
    drop_ns "$NS_APP"
    drop_ns "$NS_CAM"
    ! ns_exists "$NS_APP" && ! ns_exists "$NS_CAM"
}

case "$cmd" in
up)
    shift 2
    cmd_up "$@"
    ;;
down) cmd_down ;;
*)
    echo "ptzsearch-harness: unknown command $cmd" >&2
    exit 2
    ;;
esac
