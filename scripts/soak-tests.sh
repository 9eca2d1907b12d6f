#!/usr/bin/env bash
# Runs the tests (or those matching a ctest pattern) N times in the headless
# session, with make test's parallelism, and prints how often each passed.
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
for ((i = 1; i <= runs; i++)); do
    scripts/test-session.sh ctest --test-dir "$build" -j "$jobs" --output-on-failure "${select[@]}" \
        --output-junit "$(realpath "$out")/run-$i.xml" >"$out/run-$i.log" 2>&1
    echo "Lauf $i von $runs: $(grep -E 'tests passed|tests failed' "$out/run-$i.log" | tail -n1)"
done

python3 - "$out" "$runs" <<'EOF'
import glob, sys, xml.etree.ElementTree as ET
folder, runs = sys.argv[1], int(sys.argv[2])
passed, seen = {}, {}
for path in glob.glob(f"{folder}/run-*.xml"):
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name")
        if case.get("status") in ("notrun", "disabled"):
            continue  # skipped on purpose, as make test skips it
        seen[name] = seen.get(name, 0) + 1
        ok = case.get("status") == "run" and case.find("failure") is None and case.find("error") is None
        passed[name] = passed.get(name, 0) + ok
failing = sorted(n for n in seen if passed[n] < seen[n])
for name in failing:
    print(f"{passed[name]:4d} von {seen[name]:4d}  {name}")
print(f"{len(seen) - len(failing)} Tests in jedem Lauf bestanden, {len(failing)} nicht.")
sys.exit(1 if failing else 0)
EOF
