#!/bin/bash
# One B-Plus scenario between orx-transfer and the host simulator on a pty: equal bytes where
# the transfer should succeed, a reported failure where it should not, and never a hang.
# usage: bplus_host_test.sh BUILD_DIR SCENARIO
set -u
build=$1
scenario=$2
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
mkdir "$work/down"
head -c 30000 /dev/urandom > "$work/src.bin"
orx="$build/orx-transfer"
host="$build/bplus-host"
relay="$build/fault-relay"

# Runs the terminal against a host with the given options; output in $work/orx.log and host.log.
run() {
    local answer=$1 direction=$2
    shift 2
    timeout 90 "$orx" --line "pty:$host $* 2>$work/host.log" $answer bplus $direction --wait=20 "$work/down" \
        >"$work/orx.log" 2>&1
}
expect_status() { [ "$1" -eq "$2" ] || fail "exit status $1, expected $2"; }
fail() { echo "FAIL: $*"; echo "--- orx"; cat "$work/orx.log"; echo "--- host"; cat "$work/host.log"; exit 1; }
said() { grep -qF -- "$1" "$work/orx.log" || fail "orx-transfer did not say: $1"; }
host_said() { grep -qF -- "$1" "$work/host.log" || fail "the host did not say: $1"; }
same() { cmp -s "$1" "$2" || fail "$1 and $2 differ"; }

case $scenario in
download)
    run "" receive download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/src.bin"; host_said "download complete"
    host_said "identified: #IBX,AC,CA,SS7o,PB,PX,+" ;;
download_checksum_no_window)
    run "" receive --checksum --window 0 download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/src.bin"; host_said "negotiated: check 0, window 0" ;;
download_without_negotiation)
    # A host that starts with ENQ alone, and offers no transport parameters.
    run "" receive --no-ident --no-plus download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/src.bin" ;;
upload)
    cp "$work/src.bin" "$work/down/up.bin"
    run "" send --name up.bin upload "$work/got.bin"; expect_status $? 0
    same "$work/src.bin" "$work/got.bin"; host_said "upload complete: 30000 bytes" ;;
upload_empty)
    : > "$work/down/empty"
    run "" send --name empty upload "$work/got.bin"; expect_status $? 0
    [ -f "$work/got.bin" ] && [ ! -s "$work/got.bin" ] || fail "no empty upload" ;;
resume)
    run "" receive --drop-after 8192 download "$work/src.bin"; expect_status $? 1
    said "Transfer abort acknowledged"
    part=$(stat -c %s "$work/down/src.bin")
    [ "$part" -gt 0 ] && [ "$part" -lt 30000 ] || fail "part of $part bytes kept"
    cmp -s -n "$part" "$work/src.bin" "$work/down/src.bin" || fail "the part kept is wrong"
    run --yes receive download "$work/src.bin"; expect_status $? 0
    said "File Exists! Attempt to Resume Download?"; host_said "resume request at $part: accepted"
    same "$work/src.bin" "$work/down/src.bin" ;;
resume_refused)
    head -c 5000 "$work/src.bin" > "$work/down/src.bin"
    run --yes receive --refuse-resume download "$work/src.bin"; expect_status $? 0
    said "Resume Failed! OK to Overwrite?"; host_said "refused"
    same "$work/src.bin" "$work/down/src.bin" ;;
resume_wrong_bytes)
    head -c 5000 /dev/urandom > "$work/down/src.bin"
    run --yes receive download "$work/src.bin"; expect_status $? 0
    host_said "resume request at 5000: refused"
    same "$work/src.bin" "$work/down/src.bin" ;;
overwrite_refused)
    echo old > "$work/down/src.bin"
    run --no receive --resume 0 download "$work/src.bin"; expect_status $? 0
    said "File Exists! OK to Overwrite?"
    same "$work/src.bin" "$work/down/src.bi~"; [ "$(cat "$work/down/src.bin")" = old ] || fail "original changed" ;;
existing_kept)
    # Without --yes or --overwrite an existing file is neither resumed nor replaced.
    echo old > "$work/down/src.bin"
    run "" receive download "$work/src.bin"; expect_status $? 0
    said "File Exists! OK to Overwrite?"
    same "$work/src.bin" "$work/down/src.bi~"; [ "$(cat "$work/down/src.bin")" = old ] || fail "original changed" ;;
overwrite_option)
    # --overwrite wins over --no, as for every protocol.
    echo old > "$work/down/src.bin"
    timeout 90 "$orx" --line "pty:$host --resume 0 download $work/src.bin 2>$work/host.log" --no bplus receive --overwrite \
        --wait=20 "$work/down" >"$work/orx.log" 2>&1; expect_status $? 0
    same "$work/src.bin" "$work/down/src.bin"; [ ! -e "$work/down/src.bi~" ] || fail "renamed instead" ;;
names)
    # The sender's name as sent, however long; a name in normal form in lower case.
    run "" receive --name My-Long_File.name.tar.gz download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/My-Long_File.name.tar.gz"
    run "" receive --name REPORT.TXT download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/report.txt" ;;
refused_name)
    run "" receive --name .. download "$work/src.bin"; expect_status $? 1
    host_said "terminal failure: CCannot create file" ;;
bad_packets)
    run "" receive --corrupt 4 download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/src.bin"; said "Receive Error; Code = 7"
    cp "$work/src.bin" "$work/down/up.bin"
    run "" send --corrupt 3 --name up.bin upload "$work/got.bin"; expect_status $? 0
    same "$work/src.bin" "$work/got.bin"; host_said "rejecting packet" ;;
host_failure)
    # "FXHost gave up": the message shows the packet from its fourth byte on
    run "" receive --fail-after 4096 download "$work/src.bin"; expect_status $? 1
    said "B protocol Failure: ost gave up" ;;
unknown_packet)
    run "" receive --unknown-packet download "$work/src.bin"; expect_status $? 1
    said "Unexpected packet type"; host_said "terminal failure: NUnexpected packet type" ;;
bad_direction)
    run "" receive --direction X download "$work/src.bin"; expect_status $? 1
    said "Invalid transfer direction"; host_said "terminal failure: NNot implemented" ;;
named_outside)
    run "" receive --name ../../escape.bin download "$work/src.bin"; expect_status $? 0
    same "$work/src.bin" "$work/down/escape.bin"; [ ! -e "$work/escape.bin" ] || fail "left the directory" ;;
abort)
    cp "$work/src.bin" "$work/down/up.bin"
    timeout 90 "$orx" --line "pty:$host --silent-after 4096 --timeout 20 --name up.bin upload $work/got.bin 2>$work/host.log" \
        bplus send --wait=20 "$work/down" >"$work/orx.log" 2>&1 &
    pid=$!
    sleep 2
    kill -INT "$pid"
    wait "$pid"; expect_status $? 1
    said "Transfer abort acknowledged" ;;
carrier_loss)
    run "" receive --drop-after 4096 download "$work/src.bin"; expect_status $? 1
    said "Transfer abort acknowledged" ;;
relay)
    # Through line damage: equal bytes, or a failure that says so; never a wrong file passed as good.
    good=0
    for seed in 1 2 3 4; do
        rm -f "$work/down/src.bin"
        timeout 90 "$orx" --line "pty:$relay --seed $seed --skip 200 --flip 0.0001 --drop 0.0001 --dup 0.0001 stdio: 'pty:$host download $work/src.bin 2>>$work/host.log'" \
            bplus receive --wait=20 "$work/down" >"$work/orx.log" 2>&1
        status=$?
        [ $status -eq 124 ] && fail "seed $seed hung"
        if [ $status -eq 0 ]; then same "$work/src.bin" "$work/down/src.bin"; good=$((good + 1)); fi
        echo "seed $seed: exit $status"
    done
    [ $good -gt 0 ] || fail "no transfer survived the damage" ;;
*) echo "unknown scenario $scenario"; exit 2 ;;
esac
echo "ok $scenario"
