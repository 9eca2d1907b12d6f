#!/usr/bin/env bash
# Runs every benchmark program of the build folder and prints its results.
# Benchmarks that drive web views run inside the headless test session.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$here/test-session.sh" "$b" || status=1
done
# What is measured outside the program: the package check before each start.
for s in "$here/../bench"/*.sh; do
    echo "== $(basename "$s")"
    "$s" || status=1
done
exit $status
