#!/usr/bin/env bash
# Runs the tests (or those matching a ctest pattern) N times in the headless
# session, with make test's parallelism, and prints how often each passed.
# Every test is counted in every run (scripts/soak-count.py): one missing from
# a run or not run counts as failed, and then the script exits 1.
#
#   scripts/soak-tests.sh 20 '^(e2e|tools)\.'
#
# KV_SOAK_LOAD=<n> keeps n further processes spinning on the CPU meanwhile,
# as a machine that is busy with something else. BUILD names the build
# folder (default build), JOBS the parallelism (default: the core count).
# Pictures of failed checks are kept under $KV_SHOT_DIR (default
# <build>/soak/pictures), each run's output under <build>/soak/run-<i>.log.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:?usage: soak-tests.sh N [ctest -R pattern]}
pattern=${2:-}
build=${BUILD:-build}
jobs=${JOBS:-$(nproc)}
out="$build/soak"
rm -rf "$out"
mkdir -p "$out"
export KV_SHOT_DIR=${KV_SHOT_DIR:-$(realpath "$out")/pictures}

spinners=()
stop_spinners() {
    for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_spinners EXIT
trap 'exit 130' INT TERM
for ((n = 0; n < ${KV_SOAK_LOAD:-0}; n++)); do
    ( while :; do :; done ) &
    spinners+=($!)
done

select=()
[ -n "$pattern" ] && select=(-R "$pattern")
# The tests each run has to run.
ctest --test-dir "$build" --show-only=json-v1 "${select[@]}" >"$out/tests.json" \
    || { echo "Die Tests ließen sich nicht auflisten." >&2; exit 1; }
for ((i = 1; i <= runs; i++)); do
    scripts/test-session.sh ctest --test-dir "$build" -j "$jobs" --output-on-failure "${select[@]}" \
        --output-junit "$(realpath "$out")/run-$i.xml" >"$out/run-$i.log" 2>&1
    echo "Lauf $i von $runs: $(grep -E 'tests passed|tests failed' "$out/run-$i.log" | tail -n1)"
done

python3 scripts/soak-count.py "$out" "$runs"
