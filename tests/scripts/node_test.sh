#!/usr/bin/env bash
# Node.js for the MCP SDK client test, on a machine without node and on one
# with a Node.js of its own:
# - scripts/install-deps.sh asks apt for Debian's nodejs and npm exactly when
#   no node is on the PATH (apt-get, dpkg-query and sudo are stand-ins here
#   that record what would be installed),
# - the SDK client test fails, not skips, when node is missing.
#
#   node_test.sh <test_mcp program>
set -uo pipefail
test_mcp=$1
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d /tmp/kv-node-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# The PATH of this machine with every Node.js program taken out.
mkdir "$work/without-node"
declare -A taken=([node]=1 [nodejs]=1 [npm]=1 [npx]=1 [corepack]=1)
programs=()
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    for program in "$dir"/*; do
        name=${program##*/}
        [ -x "$program" ] && [ -z "${taken[$name]:-}" ] || continue
        taken[$name]=1
        programs+=("$program")
    done
done
ln -s -t "$work/without-node" "${programs[@]}"
[ -z "$(PATH="$work/without-node" command -v node)" ] || fail "node is still on the reduced PATH"

# Package stand-ins: every package is installed except nodejs and npm.
mkdir "$work/stand-ins" "$work/own-node"
cat >"$work/stand-ins/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' <package>…
shift 2
status=0
for pkg; do
    case "$pkg" in
    nodejs | npm) echo "dpkg-query: no packages found matching $pkg" >&2; status=1 ;;
    *) echo "$pkg ii " ;;
    esac
done
exit $status
EOF
cat >"$work/stand-ins/apt-get" <<'EOF'
#!/bin/sh
[ "$1" = -o ] && shift 2  # the time it may wait for dpkg's lock
echo "apt-get $*" >>"$KV_APT_LOG"
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/stand-ins/sudo"
printf '#!/bin/sh\necho v0\n' >"$work/own-node/node"
chmod +x "$work/stand-ins/"* "$work/own-node/node"

install_deps() {  # <case> <PATH> <expected apt-get lines>
    local case=$1 path=$2 want=$3
    : >"$work/apt.log"
    KV_APT_LOG="$work/apt.log" KV_APT_LOCKS="$work/no-lock" PATH="$work/stand-ins:$path" bash "$source_dir/scripts/install-deps.sh" \
        >"$work/out" 2>&1 || fail "$case: install-deps.sh exited $? ($(cat "$work/out"))"
    if [ "$(cat "$work/apt.log")" = "$want" ]; then
        local shown=${want//$'\n'/; }
        echo "ok ($case): ${shown:-nothing installed}"
    else
        fail "$case: apt-get was called with"$'\n'"$(cat "$work/apt.log")"$'\n'"instead of"$'\n'"$want"
    fi
}
install_deps "no node on the PATH" "$work/without-node" \
    "apt-get update"$'\n'"apt-get install -y --no-install-recommends nodejs npm"
install_deps "a node of the machine's own" "$work/without-node:$work/own-node" ""

# Without node the SDK client test fails and says why.
PATH="$work/without-node" "$test_mcp" --gtest_filter='McpSdkClient.*' >"$work/out" 2>&1
code=$?
if [ $code -ne 0 ] && grep -qF 'Node.js (node) is not on the PATH' "$work/out" &&
   grep -qF '[  FAILED  ] McpSdkClient.' "$work/out" && ! grep -qF '[  SKIPPED ]' "$work/out"; then
    echo "ok (SDK client test without node): exit $code, failed with the reason"
else
    fail "SDK client test without node: exit $code"$'\n'"$(cat "$work/out")"
fi
exit $status
