#!/usr/bin/env bash
# Kermit throughput with long packets over ptys: our engine against C-Kermit, and C-Kermit against
# C-Kermit in the same run, 20 MB of random data each way. Not a test: prints the figures and, last,
# kermit_vs_ckermit=R (our throughput over C-Kermit's, in the worse direction).
# usage: kermit_throughput.sh BUILD_DIR [MEGABYTES]
set -euo pipefail
build=${1:?build directory}
megabytes=${2:-20}
tool=$build/orx-transfer
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
mkdir -p "$work/src" "$work/out"
head -c $((megabytes * 1000000)) /dev/urandom > "$work/src/data.bin"
bytes=$(stat -c %s "$work/src/data.bin")

calc() { python3 -c "print($1)"; }

seconds() {   # command...: wall time of a successful run
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    calc "$end - $start"
}

check() { cmp -s "$work/src/data.bin" "$1" || { echo "received data differ: $1" >&2; exit 1; }; rm -f "$1"; }

ck="kermit -Y -q"
# Senders start at once (C-Kermit waits a second by default), so only the transfer is timed.
ck_send="$ck -C 'set delay 0,set file type binary,send data.bin,exit'"
ours_send=$(seconds "$tool" --line "pty:cd '$work/out' && exec $ck -i -r" kermit send --binary "$work/src/data.bin")
check "$work/out/data.bin"
ours_receive=$(seconds "$tool" --line "pty:cd '$work/src' && exec $ck_send" kermit receive --binary "$work/out")
check "$work/out/DATA.BIN"
# C-Kermit to C-Kermit: the two ends on two ptys joined by socat (which wants no commas or quotes
# in its addresses, so the commands go into small scripts).
ck_pair() {   # extra commands for both ends
    echo "cd '$work/src' && exec $ck -C '$1set delay 0,set file type binary,send data.bin,exit'" > "$work/sender"
    echo "cd '$work/out' && exec $ck -C '$1set file type binary,receive,exit'" > "$work/receiver"
    socat "SYSTEM:sh $work/sender,pty,raw,echo=0,setsid,ctty" "SYSTEM:sh $work/receiver,pty,raw,echo=0,setsid,ctty"
}
ck_time=$(seconds ck_pair "")
check "$work/out/data.bin"
# The same pair held to stop-and-wait (what ours does with --no-window): 1024-character packets.
ck_window1=$(seconds ck_pair "set streaming off,set window 1,set receive packet-length 1024,")
check "$work/out/data.bin"

rate() { calc "$bytes / $1 / 1000000"; }
printf 'ours send      %6.2f MB/s\n' "$(rate "$ours_send")"
printf 'ours receive   %6.2f MB/s\n' "$(rate "$ours_receive")"
printf 'C-Kermit pair  %6.2f MB/s\n' "$(rate "$ck_time")"
printf 'C-Kermit pair without streaming, window 1, 1024-character packets  %6.2f MB/s\n' "$(rate "$ck_window1")"
printf 'kermit_vs_ckermit=%.2f\n' "$(calc "$ck_time / max($ours_send, $ours_receive)")"
