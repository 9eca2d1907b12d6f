#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt (or of the list
# given as the first argument) that are missing. apt-get runs only when
# something is missing; as root, or through sudo. While another installation
# holds the package manager (a desktop's automatic updates, say), it waits for
# it, up to KV_APT_WAIT seconds (10 minutes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-"$here/debian-packages.txt"}
wait_seconds=${KV_APT_WAIT:-600}
# The locks apt and dpkg take, in the order they take them.
read -r -a locks <<<"${KV_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"

wanted=()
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
    wanted+=("$pkg")
done < "$list"
[ ${#wanted[@]} -eq 0 ] && exit 0

# One question to dpkg for all of them: a package it does not know is missing.
declare -A installed=()
while IFS=' ' read -r pkg state; do
    # Installed, whatever is wanted of it (held, say): the second letter.
    [ "${state:1:1}" = "i" ] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
    [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# The process holding one of the locks, as "PID (name)"; empty when none is
# held. dpkg and apt lock with fcntl, which /proc/locks lists by device and
# inode. Only the inode is compared: on btrfs the device stat names (the
# subvolume's) is not the one the locks list.
lock_holder() {
    local file inode pid
    for file in "${locks[@]}"; do
        [ -e "$file" ] || continue
        inode=$(stat -L -c '%i' "$file")
        pid=$(awk -v inode="$inode" '$0 ~ /POSIX/ && $0 !~ /->/ { for (i = 1; i <= NF; i++) if ($i ~ ":" inode "$") { print $(i - 1); exit } }' /proc/locks)
        if [ -n "$pid" ]; then
            echo "$pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo unbekannt))"
            return
        fi
    done
}

duration() {
    if [ "$wait_seconds" -ge 120 ]; then echo "$((wait_seconds / 60)) Minuten"; else echo "$wait_seconds Sekunden"; fi
}

# Waits until no other installation holds the package manager; fails with
# what to do once it has waited its time.
deadline=$((SECONDS + wait_seconds))
said=""
wait_for_package_manager() {
    local holder
    while holder=$(lock_holder) && [ -n "$holder" ]; do
        if [ $SECONDS -ge $deadline ]; then
            echo "Die Paketverwaltung ist noch immer von einer anderen Installation belegt (Prozess $holder)." >&2
            echo "Warte, bis sie fertig ist (oder beende sie), und rufe den Befehl dann noch einmal auf." >&2
            exit 1
        fi
        if [ -z "$said" ]; then
            echo "Eine andere Installation belegt gerade die Paketverwaltung (Prozess $holder). Warte bis zu $(duration) darauf …"
            said=1
        fi
        sleep 1
    done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installiere fehlende Pakete: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another installation can take the lock between the wait and apt's start:
# apt then fails at once, and the wait begins again while time is left.
apt() {
    while :; do
        wait_for_package_manager
        # apt waits for dpkg's lock itself for the time left, instead of
        # failing with its own words when another installation takes it.
        $sudo apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" && return 0
        local status=$?
        [ -n "$(lock_holder)" ] && [ $SECONDS -lt $deadline ] || return $status
    done
}
apt update
apt install -y --no-install-recommends "${missing[@]}"
