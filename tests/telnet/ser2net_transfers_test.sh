#!/usr/bin/env bash
# orx-transfer through ser2net to lrzsz on the far end of a pseudo-terminal pair: ZMODEM and XMODEM
# both ways through the telnet(rfc2217) and the telnet accepter, byte-identical with a payload
# full of 0xFF, CR NUL and CR LF; the line settings reach the port; a carrier drop ends a transfer.
# usage: ser2net_transfers_test.sh BUILD_DIR SHIM.so settings|rfc2217|telnet|carrier
set -uo pipefail
build=${1:?build directory}
shim=${2:?modem lines shim}
group=${3:?group}
here=$(cd "$(dirname "$0")" && pwd)
tool=$build/orx-transfer
work=$(mktemp -d)
fixture() { bash "$here/ser2net_fixture.sh" "$@"; }
trap 'fixture stop "$work/s"; rm -rf "${work:?}"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { local limit=$1; shift; timeout --kill-after=5 "$limit" "$@"; }

fixture start "$work/s" "$shim" || exit 1
far=$work/s/far
dev=$work/s/dev

mkdir -p "$work/src"
# 0xFF runs, CR NUL and CR LF pairs and every byte value; a whole number of XMODEM blocks.
python3 -c '
import sys
unit = bytes([0xff] * 40 + [0x0d, 0x00] * 20 + [0x0d, 0x0a] * 20 + [0x0d] * 8) + bytes(range(256))
data = (unit * 1000)[:128 * 1500]
sys.stdout.buffer.write(data)' > "$work/src/payload.bin"
head -c $((128 * 250)) "$work/src/payload.bin" > "$work/src/xpayload.bin"   # ser2net paces XMODEM's stop-and-wait
head -c 40000000 /dev/urandom > "$work/src/big.bin"

# The far end's program on the device end of the pair; socat keeps the pty open after it ends,
# so lrzsz's last bytes are not thrown away when it puts its terminal back.
far_end() { (cd "$work/far_dir" && exec socat -b 65536 "FILE:$far,rawer" "EXEC:$1" >/dev/null 2>&1) & far_pid=$!; }

transfer_rows() {   # spec
    local spec=$1 row ours theirs file got start end
    for row in "zmodem receive:sz -q payload.bin:payload.bin:out/payload.bin" \
               "zmodem send:rz -q -y:payload.bin:far_dir/payload.bin" \
               "xmodem receive --crc:sx -q xpayload.bin:xpayload.bin:out/got.bin" \
               "xmodem send:rx -q -c got.bin:xpayload.bin:far_dir/got.bin"; do
        IFS=: read -r ours theirs file got <<<"$row"
        rm -rf "${work:?}/out" "${work:?}/far_dir"; mkdir -p "$work/out" "$work/far_dir"
        [[ $ours == *receive* ]] && cp "$work/src/$file" "$work/far_dir/"
        case "$ours" in
            "zmodem receive") args=(zmodem receive "$work/out") ;;
            "xmodem receive --crc") args=(xmodem receive --crc "$work/out/got.bin") ;;
            *) args=($ours "$work/src/$file") ;;
        esac
        far_end "$theirs"
        start=$(date +%s.%N)
        run 120 "$tool" --line "$spec" "${args[@]}" 2>"$work/log" || { fail "$spec $ours: status $?"; tail -c 600 "$work/log"; }
        end=$(date +%s.%N)
        wait "$far_pid" 2>/dev/null
        cmp -s "$work/src/$file" "$work/$got" && echo "ok $spec $ours $(echo "$end - $start" | bc) s" \
            || fail "$spec $ours: bytes differ"
    done
}

# The device's carrier goes while a transfer runs: the transfer ends as aborted, "Carrier Lost!".
carrier_rows() {
    local spec=$1 pid status
    rm -rf "${work:?}/out" "${work:?}/far_dir"; mkdir -p "$work/out" "$work/far_dir"
    cp "$work/src/big.bin" "$work/far_dir/"
    far_end "sz -q big.bin"
    touch "$work/s/carrier"
    "$tool" --line "$spec" zmodem receive "$work/out" 2>"$work/log" & pid=$!
    for _ in $(seq 100); do [ -s "$work/out/big.bin" ] && break; sleep 0.1; done
    rm -f "$work/s/carrier"
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null
    wait "$pid"; status=$?
    kill "$far_pid" 2>/dev/null; wait "$far_pid" 2>/dev/null
    touch "$work/s/carrier"
    [ "$status" -eq 2 ] && grep -q "Carrier Lost" "$work/log" && echo "ok carrier loss ends the transfer" \
        || { fail "carrier loss: status $status"; tail -c 400 "$work/log"; }
}

# The port follows --baud and --frame while the line is open: speed and stop bits read back from
# the device end; data bits and parity, which a pseudo-terminal cannot hold, as ser2net set them.
settings_match() {   # baud frame
    local stop=-cstopb
    [ "${2:2:1}" = 2 ] && stop=cstopb
    [ "$(stty -F "$dev" speed 2>/dev/null)" = "$1" ] && stty -F "$dev" -a 2>/dev/null | tr ' ' '\n' | grep -qx -- "$stop" \
        && [ "$(grep FRAME "$work/s/lines.log" | tail -1)" = "FRAME $2" ]
}

settings_rows() {
    local spec=$1 row baud frame pid ok
    for row in 57600:7E2 19200:8N1 38400:7O1 115200:8S1 9600:8M2; do
        IFS=: read -r baud frame <<<"$row"
        : > "$work/s/lines.log"
        timeout 30 "$tool" --line "$spec" --baud "$baud" --frame "$frame" kermit receive "$work/out" 2>"$work/log" & pid=$!
        ok=""
        for _ in $(seq 100); do
            settings_match "$baud" "$frame" && { ok=1; break; }
            sleep 0.1
        done
        kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        [ -n "$ok" ] && echo "ok settings $baud $frame" \
            || { fail "settings $baud $frame: $(stty -F "$dev" -a | head -1) $(cat "$work/s/lines.log")"; cat "$work/log"; }
        sleep 0.5        # ser2net lets the port go
    done
}

rfc2217=rfc2217:127.0.0.1:$(cat "$work/s/rfc2217.port")
case "$group" in
    settings) settings_rows "$rfc2217" ;;
    rfc2217) transfer_rows "$rfc2217" ;;
    carrier) carrier_rows "$rfc2217" ;;
    telnet) transfer_rows "telnet:127.0.0.1:$(cat "$work/s/telnet.port")" ;;
    *) echo "unknown group $group"; exit 2 ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
