#!/usr/bin/env bash
# XMODEM and YMODEM against lrzsz (sx, rx, sb, rb) over a pty, both directions, and through the
# fault relay: received bytes equal the sent ones, or the transfer fails and says so; never a hang.
# usage: xymodem_lrzsz_test.sh BUILD_DIR xmodem-send|ymodem-send|receive|faults-xmodem|faults-ymodem
set -uo pipefail
build=${1:?build directory}
group=${2:?group}
tool=$build/orx-transfer
relay=$build/fault-relay
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Test files: the sizes around block boundaries, control-heavy payloads, more than 255 blocks.
make_files() {
    mkdir -p "$work/src"
    for n in 0 1 127 128 129 1023 1025; do head -c $n /dev/urandom > "$work/src/f$n"; done
    python3 -c 'import sys; sys.stdout.buffer.write(bytes([0x00,0x0d,0x18,0x1a,0xff,0x11,0x13,0x01,0x04]) * 4000)' > "$work/src/ctl"
    head -c 3000000 /dev/urandom > "$work/src/big"
    head -c 40000 /dev/urandom > "$work/src/mid"     # 313 small blocks: the number wraps
    head -c 12000 /dev/urandom > "$work/src/small"
}

# XMODEM pads the last block: the received file is the sent bytes and at most one block of padding.
same_padded() {   # sent received block pad-byte
    local sent=$1 got=$2 block=$3 pad=$4
    local s g
    s=$(stat -c %s "$sent"); g=$(stat -c %s "$got") || return 1
    [ "$g" -ge "$s" ] && [ $((g - s)) -lt "$block" ] || [ "$s" -eq 0 ] || return 1
    cmp -s -n "$s" "$sent" "$got" || return 1
    [ "$g" -eq "$s" ] || [ -z "$(tail -c $((g - s)) "$got" | tr -d "$pad")" ]
}

# lrzsz throws away its unsent output when it restores its terminal at exit, which on a pty can
# take its last ACK or block with it: the peers run on a socket behind socat, and the line stays
# up a moment after they end.
peer() { echo "socat - EXEC:'$1' 2>/dev/null; sleep 0.5"; }

run() {   # seconds, command...: bounded, with its status
    local limit=$1; shift
    timeout --kill-after=5 "$limit" "$@"
}

xmodem_send_rows() {
    local opt crc block
    local files
    for row in "128:::f0 f1 f127 f128 f129 f1025 ctl" "1024:--1k:-c:f0 f1 f1025 ctl mid" "128::-c:f128 f129 mid"; do
        IFS=: read -r block opt crc files <<<"$row"
        for f in $files; do
            rm -rf "${work:?}/out"; mkdir -p "$work/out"
            run 60 "$tool" --line "pty:cd '$work/out' && $(peer "rx $crc got")" xmodem send $opt "$work/src/$f" 2>"$work/log" \
                || { fail "xmodem send $f $row: status $?"; cat "$work/log"; continue; }
            same_padded "$work/src/$f" "$work/out/got" "$block" '\000' || fail "xmodem send $f $row: bytes differ"
        done
    done
}

xmodem_receive_rows() {
    local opt crc block
    for row in "128::" "128::--crc" "1024:-k:--crc"; do
        IFS=: read -r block opt crc <<<"$row"
        for f in f1 f127 f128 f129 f1023 ctl mid big; do
            rm -rf "${work:?}/out"; mkdir -p "$work/out"
            run 60 "$tool" --line "pty:$(peer "sx $opt $work/src/$f")" xmodem receive $crc "$work/out/got" 2>"$work/log" \
                || { fail "xmodem receive $f $row: status $?"; cat "$work/log"; continue; }
            same_padded "$work/src/$f" "$work/out/got" "$block" '\032' || fail "xmodem receive $f $row: bytes differ"
        done
    done
    # A sender that starts slowly is still met.
    rm -rf "${work:?}/out"; mkdir -p "$work/out"
    run 60 "$tool" --line "pty:sleep 3; $(peer "sx $work/src/f129")" xmodem receive --crc "$work/out/got" 2>/dev/null \
        && same_padded "$work/src/f129" "$work/out/got" 128 '\032' || fail "xmodem receive from a slow sender"
}

batch="f0 f1 f127 f128 f129 f1023 f1025 ctl mid big"

ymodem_send_rows() {
    local list f files
    for opt in "" "--1k"; do
        files=$batch
        [ -z "$opt" ] && files=${batch% big}      # 128-byte blocks of megabytes take rb long
        list=()
        for f in $files; do list+=("$work/src/$f"); done
        rm -rf "${work:?}/out"; mkdir -p "$work/out"
        run 120 "$tool" --line "pty:cd '$work/out' && $(peer rb)" ymodem send $opt "${list[@]}" 2>"$work/log" \
            || { fail "ymodem send $opt: status $?"; cat "$work/log"; continue; }
        for f in $files; do cmp -s "$work/src/$f" "$work/out/$f" || fail "ymodem send $opt: $f differs"; done
    done
    # Straight on a pty, rb leaves at the end of the batch without an acknowledgement we see,
    # and the host echoes what follows: the batch still ends, promptly and with success.
    rm -rf "${work:?}/out"; mkdir -p "$work/out"
    local start=$SECONDS
    run 60 "$tool" --line "pty:cd '$work/out' && rb -q; stty raw -echo; cat" ymodem send "$work/src/f129" "$work/src/mid" \
        2>"$work/log" || { fail "ymodem send to rb on a pty: status $?"; cat "$work/log"; }
    [ $((SECONDS - start)) -le 20 ] || fail "ymodem send to rb on a pty: $((SECONDS - start)) s"
    for f in f129 mid; do cmp -s "$work/src/$f" "$work/out/$f" || fail "ymodem send to rb on a pty: $f differs"; done
}

ymodem_receive_rows() {
    local names="" f
    for f in $batch; do names+=" $work/src/$f"; done
    for opt in "" "-k" "-k -g"; do
        local g=""; [[ $opt == *-g ]] && g="-g"
        rm -rf "${work:?}/out"; mkdir -p "$work/out"
        run 120 "$tool" --line "pty:$(peer "sb ${opt% -g}$names")" ymodem receive $g "$work/out" 2>"$work/log" \
            || { fail "ymodem receive $opt: status $?"; cat "$work/log"; continue; }
        for f in $batch; do cmp -s "$work/src/$f" "$work/out/$f" || fail "ymodem receive $opt: $f differs"; done
    done
}

# Through the relay: identical bytes with success, or a failure status and no file that looks
# complete; a cut line too. A few faults per transfer: each one costs a peer's time-out.
fault_options() {   # seed
    case $1 in
        1) echo "--drop 0.0003" ;;
        2) echo "--flip 0.0003" ;;
        3) echo "--dup 0.0003" ;;
        4) echo "--delay 0.0003 --delay-ms 400" ;;
        5) echo "--drop 0.0001 --flip 0.0001 --dup 0.0001" ;;
        6) echo "--cut-after 6000" ;;
    esac
}

judge() {   # label status sent-file received-file padded|exact|exact-peer
    local label=$1 status=$2 sent=$3 got=$4 how=$5
    echo "$label: status $status"
    if [ "$status" -ge 124 ]; then
        fail "$label: hung"
    elif [ "$status" -eq 0 ]; then
        if [ "$how" = padded ]; then
            same_padded "$sent" "$got" 1024 '\032' || fail "$label: success with wrong bytes"
        else
            cmp -s "$sent" "$got" || fail "$label: success with wrong bytes"
        fi
    elif [ -e "$got" ] && [ "$how" != exact-peer ]; then
        fail "$label: failed but left a file"
    fi
}

relay_line() {   # seed far-end-command
    echo "pty:exec '$relay' --seed $1 --skip 8 $(fault_options "$1") stdio: \"pty:$2\""
}

fault_xmodem_rows() {
    for seed in 1 2 3 4 5 6; do
        rm -rf "${work:?}/out"; mkdir -p "$work/out"
        run 100 "$tool" --line "$(relay_line $seed "$(peer "sx -k $work/src/small")")" \
            xmodem receive --crc "$work/out/got" 2>/dev/null
        judge "faults $seed xmodem receive" $? "$work/src/small" "$work/out/got" padded
    done
}

fault_ymodem_rows() {
    for seed in 1 2 3 4 5 6; do
        rm -rf "${work:?}/out"; mkdir -p "$work/out"
        run 100 "$tool" --line "$(relay_line $seed "cd '$work/out' && $(peer rb)")" \
            ymodem send --1k "$work/src/small" 2>/dev/null
        # rb keeps what it got of a failed file: only a success is judged by its bytes.
        judge "faults $seed ymodem send" $? "$work/src/small" "$work/out/small" exact-peer

        rm -rf "${work:?}/out"; mkdir -p "$work/out"
        run 100 "$tool" --line "$(relay_line $seed "$(peer "sb -k $work/src/small")")" \
            ymodem receive -g "$work/out" 2>/dev/null
        # A failed file stays as a partial file: only a success is judged by its bytes.
        judge "faults $seed ymodem-g receive" $? "$work/src/small" "$work/out/small" exact-peer
    done
}

make_files
case $group in
    xmodem-send) xmodem_send_rows ;;
    ymodem-send) ymodem_send_rows ;;
    receive) xmodem_receive_rows; ymodem_receive_rows ;;
    faults-xmodem) fault_xmodem_rows ;;
    faults-ymodem) fault_ymodem_rows ;;
    *) echo "unknown group $group"; exit 2 ;;
esac
[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
