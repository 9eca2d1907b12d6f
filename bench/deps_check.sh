#!/usr/bin/env bash
# How long the package check before each `make run` takes when every package
# is installed: the median of 20 runs, which should stay under half a second.
set -euo pipefail
script="$(cd "$(dirname "$0")/.." && pwd)/scripts/install-deps.sh"
times=()
for _ in $(seq 20); do
    start=$(date +%s%N)
    "$script" >/dev/null
    times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 10p)
echo "Paketprüfung, alles installiert: Median ${median} ms, höchstens $(printf '%s\n' "${times[@]}" | sort -n | tail -1) ms (20 Läufe)"
[ "$median" -lt 500 ]
