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

HARNESS=netns-harness
# shellcheck source=netns-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/netns-common.sh"

# Every command below runs on a namespace that is not the machine's own.
assert_private() {
    ns_exists "$NS" || die "no namespace $NS"
    assert_not_own "$NS"
}

cmd_up() {
    [ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
    command -v ip >/dev/null 2>&1 || skip "ip is missing"
    [ ${#IF_A} -le 15 ] || die "tag too long for interface names"
    drop_stale '^tvw-[0-9]+$'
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
