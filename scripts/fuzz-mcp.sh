#!/usr/bin/env bash
# Builds the MCP endpoint's libFuzzer target with clang in a build folder of
# its own and runs it for a bounded number of inputs.
#   scripts/fuzz-mcp.sh BUILD_DIR [RUNS]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
runs="${2:-100000}"

cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" --target fuzz_mcp_endpoint

corpus="$dir/corpus-mcp"
mkdir -p "$corpus"
cp "$src"/tests/fixtures/fuzz-mcp/* "$corpus"/
# -timeout catches a hang, -rss_limit_mb and -malloc_limit_mb unbounded memory.
exec "$dir/fuzz/fuzz_mcp_endpoint" -runs="$runs" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 "$corpus"
