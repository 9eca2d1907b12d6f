#!/usr/bin/env bash
# A session test program that cannot get a usable display must fail, with the
# reason, and ctest must count the test as failed under the very command and
# properties make test gives it: a run where every test "skipped" would pass.
#
#   session_without_display_test.sh <build folder> <ctest -R pattern>
#
# The first test matching the pattern is run without DISPLAY, without Xvfb on
# the PATH, and with an Xvfb that names a display nobody serves.
set -uo pipefail
build=$1
pattern=$2
ctest=$(command -v ctest)
work=$(mktemp -d /tmp/kv-no-display-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The test as make test runs it, copied into a ctest folder of its own, so
# that its runs here leave the build folder's ctest records alone.
"$ctest" --test-dir "$build" --show-only=json-v1 -R "$pattern" >"$work/tests.json" || exit 1
mkdir "$work/ctest"
python3 - "$work/tests.json" "$work/ctest/CTestTestfile.cmake" "$work/gtest-filter" <<'EOF' || exit 1
import json, sys
tests = json.load(open(sys.argv[1]))["tests"]
if not tests:
    sys.exit("no test matches the pattern")
test = tests[0]
quote = lambda v: "[==[" + (";".join(map(str, v)) if isinstance(v, list) else str(v)) + "]==]"
lines = ["add_test(" + " ".join(map(quote, [test["name"]] + test["command"])) + ")"]
props = " ".join(quote(p["name"]) + " " + quote(p["value"]) for p in test.get("properties", []))
if props:
    lines.append(f"set_tests_properties({quote(test['name'])} PROPERTIES {props})")
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
program = test["command"][0]
filters = [a for a in test["command"] if a.startswith("--gtest_filter=")]
open(sys.argv[3], "w").write(program + "\n" + (filters[0] if filters else "") + "\n")
EOF
{ read -r program; read -r filter; } <"$work/gtest-filter"

# Xvfb that reports a display number and serves nothing.
mkdir "$work/no-xvfb" "$work/dead-xvfb"
cat >"$work/dead-xvfb/Xvfb" <<'EOF'
#!/bin/sh
# Xvfb -displayfd <fd> …: names a display that does not exist.
eval "echo 65001 >&$2"
EOF
chmod +x "$work/dead-xvfb/Xvfb"

status=0
check() {  # <case> <expected reason> <env arguments…>
    local case=$1 reason=$2
    shift 2
    env "$@" "$program" "$filter" >"$work/out" 2>&1
    local code=$?
    local fault=""
    [ $code -ne 0 ] || fault+=" the program exited 0;"
    grep -qF -- "$reason" "$work/out" || fault+=" its output lacks \"$reason\";"
    ! grep -qF '[  SKIPPED ]' "$work/out" || fault+=" it reported skipped tests;"
    env "$@" "$ctest" --test-dir "$work/ctest" >"$work/ctest.out" 2>&1
    [ $? -ne 0 ] || fault+=" ctest exited 0;"
    grep -q '0% tests passed, 1 tests failed out of 1' "$work/ctest.out" || fault+=" ctest did not count a failure;"
    if [ -n "$fault" ]; then
        echo "FAIL ($case):$fault"
        sed 's/^/    /' "$work/out" "$work/ctest.out"
        status=1
    else
        echo "ok ($case): exit $code, \"$reason\", ctest failed"
    fi
}

check "DISPLAY unset" "DISPLAY is not set" -u DISPLAY
check "no Xvfb on the PATH" "cannot run Xvfb" DISPLAY=:0 PATH="$work/no-xvfb"
check "Xvfb without a display" "cannot open :65001" DISPLAY=:0 PATH="$work/dead-xvfb:$PATH"
exit $status
