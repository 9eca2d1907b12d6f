#!/usr/bin/env bash
# The soak count (scripts/soak-count.py) fed with real ctest results: every
# test is counted in every run, and a test missing from a run, one ctest did
# not run and a run that wrote no results count as failed.
set -uo pipefail
count="$(cd "$(dirname "$0")/../.." && pwd)/scripts/soak-count.py"
work=$(mktemp -d /tmp/kv-soak-count-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

# A ctest folder with the tests of one case; $RUN tells the tests which run
# this is.
tests() {
    local dir=$1
    mkdir -p "$dir/ctest"
    cat >"$dir/ctest/CTestTestfile.cmake"
    ctest --test-dir "$dir/ctest" --show-only=json-v1 >"$dir/tests.json"
}
run() {  # <folder> <run> [ctest arguments…]
    local dir=$1 i=$2
    shift 2
    RUN=$i ctest --test-dir "$dir/ctest" --output-junit "$dir/run-$i.xml" "$@" >"$dir/ctest-$i.log" 2>&1
}
expect() {  # <case> <folder> <runs> <exit status>, the expected output on stdin
    local case=$1 dir=$2 runs=$3 want=$4
    python3 "$count" "$dir" "$runs" >"$dir/got" 2>&1
    local got=$?
    if diff -u - "$dir/got" >"$dir/diff" && [ "$got" -eq "$want" ]; then
        echo "ok ($case)"
    else
        echo "FAIL ($case): exit $got, expected $want"
        cat "$dir/diff"
        status=1
    fi
}

# Runs in which everything passed; a test that skips itself in every run is
# listed as skipped, as make test reports it.
tests "$work/clean" <<'EOF'
add_test(steady true)
add_test(always_skips sh -c "echo '[  SKIPPED ] on purpose'")
set_tests_properties(always_skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
EOF
run "$work/clean" 1
run "$work/clean" 2
expect "all passed" "$work/clean" 2 0 <<'EOF'
   übersprungen  always_skips
1 Tests in jedem Lauf bestanden, 0 nicht, 1 übersprungen.
EOF

# Run 2 leaves a test out, a test's program does not exist, one test fails
# and one skips only in run 2.
tests "$work/faults" <<'EOF'
add_test(steady true)
add_test(dropped true)
add_test(unbuilt /nonexistent/test_program)
add_test(flaky sh -c "test \"$RUN\" != 2")
add_test(sometimes_skips sh -c "test \"$RUN\" != 2 || echo '[  SKIPPED ] now'")
set_tests_properties(sometimes_skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(always_skips sh -c "exit 77")
set_tests_properties(always_skips PROPERTIES SKIP_RETURN_CODE 77)
EOF
run "$work/faults" 1
run "$work/faults" 2 -E '^dropped$'
expect "missing, not run, failed" "$work/faults" 2 1 <<'EOF'
   1 von    2  dropped  (Lauf 2: fehlt)
   1 von    2  flaky  (Lauf 2: fehlgeschlagen)
   1 von    2  sometimes_skips  (Lauf 2: übersprungen)
   0 von    2  unbuilt  (Lauf 1: nicht gelaufen (Unable to find executable); Lauf 2: nicht gelaufen (Unable to find executable))
   übersprungen  always_skips
1 Tests in jedem Lauf bestanden, 4 nicht, 1 übersprungen.
EOF

# Run 3 wrote no results at all (its session did not start, say).
tests "$work/lost" <<'EOF'
add_test(steady true)
EOF
run "$work/lost" 1
run "$work/lost" 2
expect "a run without results" "$work/lost" 3 1 <<'EOF'
   2 von    3  steady  (Lauf 3: keine Ergebnisse)
0 Tests in jedem Lauf bestanden, 1 nicht, 0 übersprungen.
EOF

exit $status
