#!/usr/bin/env bash
# Fails when a folder of the program includes a header of a folder above it.
# The order (README, "Layout"): each folder may include itself and the folders
# listed after its colon.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed=(
  "base:"
  "platform:base"
  "core:base platform"
  "mcp:base platform core"
  "agents:base platform core mcp"
  "voice:base platform core mcp agents"
  "tools:base platform core mcp agents"
  "ui:base platform core mcp agents voice tools"
  "app:base platform core mcp agents voice tools ui"
)
include='^#include "([a-z_]+)/'
status=0
for entry in "${allowed[@]}"; do
  folder=${entry%%:*}
  below=" ${entry#*:} $folder "
  while IFS= read -r line; do
    file=${line%%:*}
    [[ ${line#*:} =~ $include ]] || continue
    target=${BASH_REMATCH[1]}
    # ui/sheets is part of ui, tools/vask part of tools.
    case "$below" in *" $target "*) ;; *)
      echo "$file includes $target/, which is above $folder/"
      status=1 ;;
    esac
  done < <(grep -rHE "$include" "$folder" --include='*.cpp' --include='*.h' || true)
done
exit $status
