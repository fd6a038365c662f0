# Shared pieces of the namespace harnesses (netns-harness.sh, avahi-harness.sh,
# ptzsearch-harness.sh), sourced after HARNESS (the name in messages) is set.
# Our namespaces end in the owning test's process id.

die() { echo "$HARNESS: $*" >&2; exit 1; }
skip() { echo "$HARNESS: $*" >&2; exit 77; }

ns_exists() { [ -e "/run/netns/$1" ]; }

# Ends every process inside one of our namespaces and deletes it.
drop_ns() {
    local ns=$1 pid i
    ns_exists "$ns" || return 0
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
    for i in $(seq 40); do [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break; sleep 0.05; done
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
}

# Namespaces matching PATTERN (an extended regex ending in "-[0-9]+$") left
# behind by a test process that no longer exists.
drop_stale() {
    local pattern=$1 ns owner
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "$pattern"); do
        owner=${ns##*-}
        kill -0 "$owner" 2>/dev/null || drop_ns "$ns"
    done
}

# Dies unless namespace NS is another than the one this script runs in.
assert_not_own() {
    [ "$(stat -L -c %i "/run/netns/$1")" != "$(stat -L -c %i /proc/self/ns/net)" ] || die "$1 is the machine's own namespace"
}
