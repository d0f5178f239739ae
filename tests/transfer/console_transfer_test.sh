#!/usr/bin/env bash
# orx-transfer on the console backend alone, Kermit against orx-transfer itself on a pty: the
# bytes arrive, the exit status tells success, failure and abort, a lost line is told, SIGTERM
# ends the run promptly; nothing on standard output, and standard error ends its last line.
# usage: console_transfer_test.sh BUILD_DIR PROGRAM
set -uo pipefail
set -f                               # a wildcard in a row reaches orx-transfer as typed
build=${1:?build directory}
tool=${2:?program under test}
peer=$build/orx-transfer
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/src"
head -c 300000 /dev/urandom > "$work/src/rand.bin"
printf 'one\r\ntwo\n' > "$work/src/small.txt"

# Each row: label|far end on the pty|our command|wanted status|a line standard error must hold
# (empty: none)|the file that must arrive equal to its source (empty: none)
while IFS='|' read -r label far ours want_status want_line arrives; do
    rm -rf "${work:?}/in" "${work:?}/out"; mkdir -p "$work/in" "$work/out"
    far=${far//WORK/$work}
    want_line=${want_line//WORK/$work}
    # shellcheck disable=SC2086
    timeout --kill-after=5 60 "$tool" --line "pty:exec $far 2>/dev/null" ${ours//WORK/$work} \
        >"$work/stdout" 2>"$work/err"
    status=$?
    [ "$status" -eq "$want_status" ] || { fail "$label: status $status, wanted $want_status"; cat "$work/err"; }
    if [ -n "$want_line" ]; then
        grep -qxF "$want_line" "$work/err" || { fail "$label: no line '$want_line'"; cat "$work/err"; }
    fi
    if [ -n "$arrives" ]; then
        cmp -s "$work/src/$arrives" "$work/in/$arrives" || fail "$label: $arrives did not arrive intact"
    fi
    [ ! -s "$work/stdout" ] || fail "$label: wrote to standard output"
    [ ! -s "$work/err" ] || [ "$(tail -c 1 "$work/err" | od -An -c | tr -d ' ')" = '\n' ] \
        || fail "$label: last line of standard error not ended"
done <<ROWS
receive a binary file|$peer kermit send WORK/src/rand.bin|kermit receive WORK/in|0||rand.bin
send two files|$peer kermit receive WORK/in|kermit send WORK/src/rand.bin WORK/src/small.txt|0||small.txt
send by wildcard|$peer kermit receive WORK/in|kermit send WORK/src/*.bin|0||rand.bin
nothing matches|$peer kermit receive WORK/in|kermit send WORK/src/*.none|1|Kermit: No Files Found Matching 'WORK/src/*.none'|
the far end hangs up|sleep 1|kermit receive WORK/in|2|Kermit: Carrier Lost!|
ROWS

# SIGTERM ends the wait for a far end that never answers, as an abort.
start=$SECONDS
timeout --preserve-status --kill-after=5 -s TERM 2 "$tool" --line "pty:exec sleep 60" kermit receive "$work/in" \
    >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "SIGTERM: status $status"
[ $((SECONDS - start)) -le 5 ] || fail "SIGTERM: $((SECONDS - start)) s"

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
