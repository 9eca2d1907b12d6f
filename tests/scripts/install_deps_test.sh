#!/usr/bin/env bash
# scripts/install-deps.sh with stand-ins for apt-get and sudo: nothing is
# installed when nothing is missing, and dpkg is asked once; a missing package
# waits for another installation holding the package manager's lock, saying
# so in German, and is installed once it is free; a lock held too long ends
# with a German sentence that says what to do, without running apt-get.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d /tmp/kv-install-deps-XXXXXX)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

mkdir "$work/bin"
# The time apt itself may wait for dpkg's lock goes to a log of its own.
cat >"$work/bin/apt-get" <<STANDIN
#!/bin/sh
if [ "\$1" = -o ]; then echo "\$2" >>"$work/apt-timeout.log"; shift 2; fi
echo "\$*" >>"$work/apt.log"
STANDIN
cat >"$work/bin/sudo" <<'STANDIN'
#!/bin/sh
exec "$@"
STANDIN
cat >"$work/bin/dpkg-query" <<STANDIN
#!/bin/sh
echo called >>"$work/dpkg-query.log"
exec /usr/bin/dpkg-query "\$@"
STANDIN
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"
export KV_APT_LOCKS="$work/lock-frontend $work/lock"
touch "$work/lock-frontend" "$work/lock"
printf 'bash\ncoreutils  # comment\n\n' >"$work/installed.txt"
printf 'bash\nkv-nicht-vorhanden\n' >"$work/missing.txt"

# Holds the lock as dpkg does (fcntl) until it is killed.
hold() {
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.lockf(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(3600)' "$1" >"$work/held" &
    holder=$!
    until grep -q held "$work/held" 2>/dev/null; do sleep 0.05; done
}
release() { kill "$holder"; wait "$holder" 2>/dev/null; holder=""; }

# Everything installed: one question to dpkg, no apt-get.
"$script" "$work/installed.txt" >"$work/out" 2>&1 || fail "nothing missing: exit $?: $(cat "$work/out")"
[ ! -e "$work/apt.log" ] || fail "nothing missing, yet apt-get ran: $(cat "$work/apt.log")"
[ "$(wc -l <"$work/dpkg-query.log")" -eq 1 ] || fail "dpkg-query ran $(wc -l <"$work/dpkg-query.log") times"

# Missing, while another installation holds the lock: waits, then installs.
hold "$work/lock"
KV_APT_WAIT=600 "$script" "$work/missing.txt" >"$work/out" 2>&1 &
run=$!
until grep -q "Eine andere Installation belegt gerade die Paketverwaltung (Prozess $holder (python3))" "$work/out"; do
    kill -0 "$run" 2>/dev/null || { fail "ended without waiting: $(cat "$work/out")"; break; }
    sleep 0.05
done
[ ! -e "$work/apt.log" ] || fail "apt-get ran while the lock was held"
release
wait "$run" || fail "after the lock was freed: exit $?: $(cat "$work/out")"
printf 'update\ninstall -y --no-install-recommends kv-nicht-vorhanden\n' | diff -u - "$work/apt.log" || fail "apt-get calls"
# apt waits for dpkg's lock only for what is left of the wait.
while read -r option; do
    case $option in
        DPkg::Lock::Timeout=*) [ "${option#*=}" -le 600 ] || fail "apt may wait longer than the script: $option" ;;
        *) fail "apt-get was given $option" ;;
    esac
done <"$work/apt-timeout.log"
[ "$(wc -l <"$work/apt-timeout.log")" -eq 2 ] || fail "not every apt-get call got the time it may wait for the lock"
grep -q "Warte bis zu 10 Minuten" "$work/out" || fail "wait message: $(cat "$work/out")"

# A lock held longer than the wait: a German sentence, no apt-get.
rm -f "$work/apt.log"
hold "$work/lock-frontend"
KV_APT_WAIT=1 "$script" "$work/missing.txt" >"$work/out" 2>"$work/err" && fail "a held lock counted as success"
release
[ ! -e "$work/apt.log" ] || fail "apt-get ran although the lock stayed held"
grep -q "Die Paketverwaltung ist noch immer von einer anderen Installation belegt (Prozess [0-9]* (python3))." "$work/err" \
    && grep -q "Warte, bis sie fertig ist (oder beende sie), und rufe den Befehl dann noch einmal auf." "$work/err" \
    || fail "the sentence when giving up: $(cat "$work/err")"

[ $status -eq 0 ] && echo ok
exit $status
