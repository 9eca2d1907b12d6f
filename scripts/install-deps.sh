#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing.
# apt-get runs only when something is missing; as root, or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/debian-packages.txt"

missing=()
while IFS= read -r line; do
    line=${line%%#*}
    read -r pkg condition program <<<"$line" || true
    [ -n "${pkg:-}" ] || continue
    # "<package> unless-on-path <program>": wanted only where no such program
    # is on the PATH yet.
    case "${condition:-}" in
        "") ;;
        unless-on-path) command -v "$program" >/dev/null && continue ;;
        *) echo "$list: unbekannte Bedingung: $line" >&2; exit 1 ;;
    esac
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < "$list"

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installiere fehlende Pakete: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
