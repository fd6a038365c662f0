#!/usr/bin/env bash
# A private network namespace for tests that need a real interface list or
# real port numbers without touching the machine's own network: loopback and a
# veth pair in 198.18.0.0/24, both ends inside the namespace, so nothing sent
# there can leave it. Further veth pairs with chosen names can be added.
#
#   netns-harness.sh up TAG                  namespace tvw-TAG: lo, vetha<TAG> 198.18.0.1/24 <-> vethb<TAG> 198.18.0.2/24
#   netns-harness.sh add TAG NAME CIDR up|down   a veth pair NAME <-> q<NAME>, CIDR on NAME
#   netns-harness.sh del TAG NAME            removes the pair of NAME
#   netns-harness.sh local TAG CIDR          every address of CIDR (in 198.18.0.0/15) is local to the namespace
#   netns-harness.sh down TAG                kills what runs inside, deletes the namespace
# Exit code 77: namespaces cannot be made here (not root, no ip netns).
set -u -o pipefail

cmd=${1:-}
TAG=${2:-}
[ -n "$cmd" ] && [ -n "$TAG" ] || { echo "usage: $0 up|add|del|down TAG ..." >&2; exit 2; }
NS=tvw-$TAG
IF_A=vetha$TAG
IF_B=vethb$TAG

die() { echo "netns-harness: $*" >&2; exit 1; }
skip() { echo "netns-harness: $*" >&2; exit 77; }
ns_exists() { [ -e "/run/netns/$1" ]; }

drop_ns() {
    local ns=$1 pid i
    ns_exists "$ns" || return 0
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    for i in $(seq 40); do [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break; sleep 0.05; done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
}

# Namespaces left by a test process that no longer exists.
drop_stale() {
    local ns owner
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^tvw-[0-9]+$'); do
        owner=${ns#tvw-}
        kill -0 "$owner" 2>/dev/null || drop_ns "$ns"
    done
}

# Every command below runs on a namespace that is not the machine's own.
assert_private() {
    ns_exists "$NS" || die "no namespace $NS"
    [ "$(stat -L -c %i "/run/netns/$NS")" != "$(stat -L -c %i /proc/self/ns/net)" ] || die "$NS is the machine's own namespace"
}

cmd_up() {
    [ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
    command -v ip >/dev/null 2>&1 || skip "ip is missing"
    [ ${#IF_A} -le 15 ] || die "tag too long for interface names"
    drop_stale
    drop_ns "$NS"
    ip netns add "$NS" 2>/dev/null || skip "cannot create network namespace $NS (ip netns add failed)"
    assert_private
    ip -n "$NS" link set lo up || die "lo up failed"
    # Both ends are created inside the namespace, never in the machine's own.
    # The peer is made first: "$IF_A" gets the lower index and comes first in the list.
    ip -n "$NS" link add "$IF_B" type veth peer name "$IF_A" || die "veth creation failed"
    ip -n "$NS" addr add 198.18.0.1/24 dev "$IF_A" || die "address on $IF_A failed"
    ip -n "$NS" addr add 198.18.0.2/24 dev "$IF_B" || die "address on $IF_B failed"
    ip -n "$NS" link set "$IF_A" up || die "$IF_A up failed"
    ip -n "$NS" link set "$IF_B" up || die "$IF_B up failed"
    echo "ns=$NS address=198.18.0.1"
}

cmd_add() {
    local name=${3:-} cidr=${4:-} state=${5:-up}
    [ -n "$name" ] && [ -n "$cidr" ] || die "usage: add TAG NAME CIDR up|down"
    case "$cidr" in 198.18.*|198.19.*|169.254.*) ;; *) die "addresses stay in 198.18.0.0/15 or link-local" ;; esac
    assert_private
    ip -n "$NS" link add "$name" type veth peer name "q${name:0:14}" || die "veth $name failed"
    ip -n "$NS" addr add "$cidr" dev "$name" || die "address on $name failed"
    if [ "$state" = up ]; then
        ip -n "$NS" link set "q${name:0:14}" up || die "q$name up failed"
        ip -n "$NS" link set "$name" up || die "$name up failed"
    fi
}

cmd_del() {
    local name=${3:-}
    assert_private
    ip -n "$NS" link del "$name" || die "removing $name failed"
}

cmd_local() {
    local cidr=${3:-}
    [ -n "$cidr" ] || die "usage: local TAG CIDR"
    case "$cidr" in 198.18.*|198.19.*) ;; *) die "addresses stay in 198.18.0.0/15" ;; esac
    assert_private
    ip -n "$NS" route add local "$cidr" dev lo || die "local route for $cidr failed"
}

cmd_down() {
    drop_ns "$NS"
    ! ns_exists "$NS"
}

case "$cmd" in
up) cmd_up ;;
add) cmd_add "$@" ;;
del) cmd_del "$@" ;;
local) cmd_local "$@" ;;
down) cmd_down ;;
*) die "unknown command $cmd" ;;
esac
