#!/usr/bin/env bash
# Builds the MCP endpoint's process and its shutdown check under
# AddressSanitizer in a build folder of their own and runs the check.
#   scripts/asan-mcp-shutdown.sh BUILD_DIR [ROUNDS]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
rounds="${2:-20}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_ASAN=ON "${launcher[@]}" \
  >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" --target asan_endpoint_process asan_shutdown_check

export ASAN_OPTIONS="abort_on_error=0:exitcode=66:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1"
exec "$dir/asan/asan_shutdown_check" "$dir/asan/asan_endpoint_process" "$rounds"
