#!/usr/bin/env bash
# Kermit against C-Kermit and G-Kermit over a pty, both directions, a C-Kermit server for get and
# finish, and the fault relay: received bytes equal the sent ones (text mode: line ends as the
# mode converts them), or the transfer fails and says so; never a hang.
# Sliding windows and streaming with C-Kermit in local mode on one of two ptys joined by socat,
# whose statistics show the window agreed.
# usage: kermit_peers_test.sh BUILD_DIR receive|send|gkermit|server|faults_send|faults_receive|
#                             windows|streaming|faults_windows [PROGRAM]
# PROGRAM: the orx-transfer program to run (its build on the console backend alone, say).
set -uo pipefail
build=${1:?build directory}
group=${2:?group}
tool=${3:-$build/orx-transfer}
relay=$build/fault-relay
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
failures=0
rows=0

command -v kermit >/dev/null && command -v gkermit >/dev/null && command -v socat >/dev/null ||
    { echo "kermit, gkermit or socat missing"; exit 77; }

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# C-Kermit reads no init file (-Y), so every run starts from its defaults.
ck() { echo "exec kermit -Y -q $*"; }

make_files() {
    mkdir -p "$work/src"
    : > "$work/src/empty"
    head -c 1 /dev/urandom > "$work/src/one"
    head -c 200000 /dev/urandom > "$work/src/rand.bin"
    head -c 4000000 /dev/urandom > "$work/src/big.bin"
    # Control characters, prefix characters, eighth-bit bytes and long runs.
    python3 -c 'import sys; sys.stdout.buffer.write((bytes(range(256)) + b"#~&" * 40 + b"\0" * 300 + b"\xff" * 97 + b"aa") * 60)' \
        > "$work/src/ctl.bin"
    python3 -c 'import sys; sys.stdout.buffer.write(b"".join(b"line %d of the text ##~~&& \t end\n" % i for i in range(5000)) + b"\n\n\nlast")' \
        > "$work/src/lf.txt"
    python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n"))' \
        "$work/src/lf.txt" > "$work/src/crlf.txt"
    for i in 1 2 3; do head -c $((i * 7000)) /dev/urandom > "$work/src/w$i.dat"; done
    head -c 3000 /dev/urandom > "$work/src/My-Long_File.name.tar.gz"
}

run() {   # seconds, command...: bounded, with its status
    local limit=$1; shift
    timeout --kill-after=5 "$limit" "$@"
}

fresh_out() { rm -rf "${work:?}/out"; mkdir -p "$work/out"; }

# Our receive from a sending peer: "name|peer command|our options|source|received name|expected".
# expected: "same" (bytes equal the source).
receive_row() {
    local name=$1 peer=$2 opts=$3 src=$4 got=$5 expect=$6
    rows=$((rows + 1))
    fresh_out
    # shellcheck disable=SC2086
    run 120 "$tool" --line "pty:cd '$work/src' && $peer" kermit receive $opts "$work/out" 2>"$work/log" \
        || { fail "$name: status $?"; cat "$work/log"; return; }
    [ "$expect" = same ] && { cmp -s "$work/src/$src" "$work/out/$got" || fail "$name: bytes differ"; }
}

# Our send to a receiving peer: "name|peer command|our options|received name|expected|sources...".
# expected: "same", "lf" (the LF version of the source), or "fail" (we must report a failure).
send_row() {
    local name=$1 peer=$2 opts=$3 got=$4 expect=$5; shift 5
    rows=$((rows + 1))
    fresh_out
    # shellcheck disable=SC2086
    run 120 "$tool" --line "pty:cd '$work/out' && $peer" kermit send $opts "$@" 2>"$work/log"
    local status=$?
    if [ "$expect" = fail ]; then
        [ $status -eq 1 ] || fail "$name: status $status, a failure expected"
        return
    fi
    [ $status -eq 0 ] || { fail "$name: status $status"; cat "$work/log"; return; }
    local f
    for f in "$@"; do
        f=$(basename "$f")
        [[ $f == *'*'* ]] && continue    # a wildcard: the caller compares what it matched
        case $expect in
            same) cmp -s "$work/src/$f" "$work/out/${got:-$f}" || fail "$name: $f differs" ;;
            lf) cmp -s "$work/src/lf.txt" "$work/out/${got:-$f}" || fail "$name: $f differs from the LF text" ;;
        esac
    done
}

receive_group() {
    receive_row "binary, 4 MB, long packets" "$(ck -i -s big.bin)" --binary big.bin big.bin same
    receive_row "empty file" "$(ck -i -s empty)" --binary empty empty same
    receive_row "one byte" "$(ck -i -s one)" --binary one one same
    local c
    for c in 1 2 3; do
        receive_row "block check $c" "$(ck -C "\"set block-check $c,set file type binary,send ctl.bin,exit\"")" \
            --binary ctl.bin ctl.bin same
    done
    local n
    for n in 90 94 95 96 97; do
        receive_row "peer packets of $n" "$(ck -C "\"set send packet-length $n,set file type binary,send ctl.bin,exit\"")" \
            --binary ctl.bin ctl.bin same
    done
    receive_row "short packets only" "$(ck -C "\"set send packet-length 80,set file type binary,send rand.bin,exit\"")" \
        --binary rand.bin rand.bin same
    local setting
    for setting in "set prefixing all" "set prefixing none" "set send padding 2"; do
        receive_row "peer: $setting" "$(ck -C "\"$setting,set file type binary,send ctl.bin,exit\"")" --binary ctl.bin ctl.bin same
    done
    receive_row "text mode: LF file arrives unchanged" "$(ck -T -s lf.txt)" --text lf.txt lf.txt same
    receive_row "no option: binary" "$(ck -i -s rand.bin)" "" rand.bin rand.bin same
    receive_row "a name in mixed case keeps case and length" \
        "$(ck -C "\"set file names literal,set file type binary,send My-Long_File.name.tar.gz,exit\"")" \
        "" My-Long_File.name.tar.gz My-Long_File.name.tar.gz same
    receive_row "7-bit line, eighth-bit prefixing" "$(ck -p space -i -s ctl.bin)" "--binary --7bit" ctl.bin ctl.bin same
    receive_row "no repeat counts" "$(ck -C "\"set repeat counts off,set file type binary,send ctl.bin,exit\"")" \
        --binary ctl.bin ctl.bin same
    # A batch: one Send-Init, three files, one break.
    rows=$((rows + 1))
    fresh_out
    run 60 "$tool" --line "pty:cd '$work/src' && $(ck -i -s 'w*.dat')" kermit receive --binary "$work/out" 2>"$work/log" \
        || { fail "wildcard batch: status $?"; cat "$work/log"; }
    for i in 1 2 3; do cmp -s "$work/src/w$i.dat" "$work/out/w$i.dat" || fail "wildcard batch: w$i.dat differs"; done
}

send_group() {
    send_row "binary, 4 MB, long packets" "$(ck -i -r)" --binary "" same "$work/src/big.bin"
    send_row "control-heavy binary" "$(ck -i -r)" --binary "" same "$work/src/ctl.bin"
    send_row "one byte" "$(ck -i -r)" --binary "" same "$work/src/one"
    send_row "an empty file" "$(ck -i -r)" --binary "" same "$work/src/empty"
    local n
    for n in 94 95 96; do
        send_row "peer accepts $n" "$(ck -e $n -i -r)" --binary "" same "$work/src/ctl.bin"
    done
    local setting
    for setting in "set receive padding 3,set receive pad-character 7" "set receive end-of-packet 10" \
                   "set receive packet-length 50"; do
        send_row "peer: $setting" "$(ck -C "\"$setting,set file type binary,receive,exit\"")" --binary "" same "$work/src/ctl.bin"
    done
    send_row "text mode: LF file arrives unchanged" "$(ck -T -r)" --text "" lf "$work/src/lf.txt"
    send_row "text mode: CR LF file leaves as LF text" "$(ck -T -r)" --text crlf.txt lf "$work/src/crlf.txt"
    send_row "no option: binary" "$(ck -i -r)" "" "" same "$work/src/rand.bin"
    send_row "7-bit line, eighth-bit prefixing" "$(ck -p space -i -r)" "--binary --7bit" "" same "$work/src/ctl.bin"
    send_row "file list" "$(ck -i -r)" --binary "" same "$work/src/w1.dat" "$work/src/w2.dat" "$work/src/w3.dat"
    send_row "wildcard" "$(ck -i -r)" --binary "" same "$work/src/w*.dat"
    for i in 1 2 3; do cmp -s "$work/src/w$i.dat" "$work/out/w$i.dat" || fail "wildcard: w$i.dat differs"; done
    abort_row "user abort while sending" send
    abort_row "user abort while receiving" receive
}

# The user aborts (orx-transfer takes SIGINT as the Abort button): status 2, the peer told.
abort_row() {   # name direction
    local name=$1 direction=$2 pid status
    rows=$((rows + 1)); fresh_out
    # Large enough that short packets, even with a window, take longer than the wait below.
    [ -s "$work/src/abort.bin" ] || head -c 30000000 /dev/urandom > "$work/src/abort.bin"
    if [ "$direction" = send ]; then
        "$tool" --line "pty:cd '$work/out' && $(ck -e 40 -i -r)" kermit send --binary "$work/src/abort.bin" 2>"$work/log" &
    else
        "$tool" --line "pty:cd '$work/src' && $(ck -C "\"set send packet-length 40,set file type binary,send abort.bin,exit\"")" \
            kermit receive --binary "$work/out" 2>"$work/log" &
    fi
    pid=$!
    sleep 2.5       # C-Kermit waits a second before it starts sending
    kill -INT $pid
    timeout 30 tail --pid=$pid -f /dev/null
    wait $pid
    status=$?
    [ $status -eq 2 ] || { fail "$name: status $status, an abort expected"; cat "$work/log"; }
    grep -q "Aborted by User" "$work/log" || fail "$name: no abort message"
    if [ "$direction" = receive ]; then
        [ -s "$work/out/abort.bin" ] || { fail "$name: the partly received file is gone"; ls -la "$work/out"; cat "$work/log"; }
    fi
}

gkermit_group() {
    receive_row "gkermit sends binary" "exec gkermit -q -i -s rand.bin" --binary rand.bin rand.bin same
    receive_row "gkermit sends text" "exec gkermit -q -T -s lf.txt" --text lf.txt lf.txt same
    receive_row "gkermit sends 4 MB" "exec gkermit -q -i -s big.bin" --binary big.bin big.bin same
    receive_row "gkermit on a 7-bit line" "exec gkermit -q -p s -i -s ctl.bin" "--binary --7bit" ctl.bin ctl.bin same
    send_row "gkermit receives binary" "exec gkermit -q -i -r" --binary "" same "$work/src/ctl.bin"
    send_row "gkermit receives text" "exec gkermit -q -T -r" --text "" lf "$work/src/lf.txt"
    send_row "gkermit receives a batch" "exec gkermit -q -i -r" --binary "" same "$work/src/w1.dat" "$work/src/w2.dat" "$work/src/big.bin"
    send_row "gkermit accepts 95" "exec gkermit -q -e 95 -i -r" --binary "" same "$work/src/rand.bin"
}

# The server keeps a packet log; a finish worked when it answered our "G" "F" with a "Y".
finished() { grep -A1 -a 'GF' "$work/packets.log" 2>/dev/null | grep -q -a '^s-00-.*\^A# Y'; }

server_group() {
    local server="cd '$work/src' && $(ck -C "\"log packets $work/packets.log,set file type binary,server\"")"
    rows=$((rows + 1)); fresh_out
    run 60 "$tool" --line "pty:$server" kermit get --binary rand.bin "$work/out" 2>"$work/log" \
        || { fail "get: status $?"; cat "$work/log"; }
    cmp -s "$work/src/rand.bin" "$work/out/rand.bin" || fail "get: bytes differ"

    rows=$((rows + 1)); fresh_out
    run 60 "$tool" --line "pty:cd '$work/src' && $(ck -x)" kermit get --text lf.txt "$work/out" 2>"$work/log" \
        || { fail "get text: status $?"; cat "$work/log"; }
    cmp -s "$work/src/lf.txt" "$work/out/lf.txt" || fail "get text: line ends differ"

    rows=$((rows + 1)); fresh_out; rm -f "$work/packets.log"
    run 60 "$tool" --line "pty:$server" kermit get --binary --finish ctl.bin "$work/out" 2>"$work/log" \
        || { fail "get and finish: status $?"; cat "$work/log"; }
    cmp -s "$work/src/ctl.bin" "$work/out/ctl.bin" || fail "get and finish: bytes differ"
    finished || fail "get and finish: the server was not finished"

    rows=$((rows + 1)); fresh_out; rm -f "$work/packets.log"
    run 60 "$tool" --line "pty:cd '$work/out' && ${server#*&& }" kermit send --binary --finish "$work/src/w1.dat" \
        2>"$work/log" || { fail "send and finish: status $?"; cat "$work/log"; }
    cmp -s "$work/src/w1.dat" "$work/out/w1.dat" || fail "send and finish: bytes differ"
    finished || fail "send and finish: the server was not finished"

    rows=$((rows + 1)); rm -f "$work/packets.log"
    run 60 "$tool" --line "pty:$server" kermit finish 2>"$work/log" || { fail "finish: status $?"; cat "$work/log"; }
    finished || fail "finish: the server was not finished"

    rows=$((rows + 1)); fresh_out
    run 60 "$tool" --line "pty:$server" kermit get --binary nosuchfile "$work/out" 2>"$work/log"
    [ $? -eq 1 ] || fail "get of a missing file: a failure expected"
}

# Through the fault relay: equal bytes, or a failure reported as one; "deliver" must succeed,
# "fail" must fail within seconds.
fault_row() {   # name direction relay-options seed [gkermit|ckermit] [peer settings] [our options] [deliver|fail]
    local name=$1 direction=$2 faults=$3 seed=$4 peer_program=${5:-ckermit} extra=${6:-} opts=${7:-} expect=${8:-}
    local started=$SECONDS
    rows=$((rows + 1)); fresh_out
    local peer status got
    local quick="set receive timeout 2,set send timeout 2,${extra:+$extra,}set file type binary"
    if [ "$direction" = send ]; then
        peer="cd $work/out && $(ck -C "\"$quick,receive,exit\"")"
        [ "$peer_program" = gkermit ] && peer="cd $work/out && exec gkermit -q -b 2 -i -r"
        got=$work/out/rand.bin
        # shellcheck disable=SC2086
        run 150 "$tool" --line "pty:$relay --seed $seed $faults stdio: 'pty:$peer'" kermit send $opts "$work/src/rand.bin" \
            2>"$work/log"
    else
        peer="cd $work/src && $(ck -C "\"$quick,send rand.bin,exit\"")"
        [ "$peer_program" = gkermit ] && peer="cd $work/src && exec gkermit -q -b 2 -i -s rand.bin"
        got=$work/out/rand.bin
        # shellcheck disable=SC2086
        run 150 "$tool" --line "pty:$relay --seed $seed $faults stdio: 'pty:$peer'" kermit receive $opts "$work/out" \
            2>"$work/log"
    fi
    status=$?
    [ $status -ne 0 ] || cmp -s "$work/src/rand.bin" "$got" || fail "$name: success reported, bytes differ"
    [ $status -ne 124 ] && [ $status -ne 137 ] || fail "$name: hung"
    [ "$expect" != deliver ] || [ $status -eq 0 ] || { fail "$name: not delivered"; cat "$work/log"; }
    if [ "$expect" = fail ]; then
        [ $status -eq 1 ] || fail "$name: status $status, a failure expected"
        [ $((SECONDS - started)) -le 20 ] || fail "$name: the failure took $((SECONDS - started)) s"
    fi
    echo "$name: status $status, $((SECONDS - started)) s"
}

faults_group() {   # send|receive
    local direction=$1 seed
    for seed in 1 2; do
        fault_row "$direction, flipped and duplicated bytes (seed $seed)" "$direction" "--skip 300 --flip 0.0002 --dup 0.0002" $seed
    done
    fault_row "$direction, dropped bytes" "$direction" "--skip 300 --drop 0.0001" 3
    fault_row "$direction, stalls" "$direction" "--skip 300 --delay 0.00001 --delay-ms 2500" 4
    fault_row "$direction, the line is cut" "$direction" "--cut-after 60000" 5
    fault_row "$direction, G-Kermit, flipped, duplicated and dropped bytes" "$direction" \
        "--skip 300 --flip 0.0002 --dup 0.0002 --drop 0.00005" 6 gkermit
}

# One transfer between us and C-Kermit in local mode on two ptys joined by socat; C-Kermit's
# statistics must match `want` (an extended regular expression).
pair_row() {   # name send|receive (ours) "C-Kermit settings" "our options" what-is-sent "files to compare" want
    local name=$1 direction=$2 settings=$3 opts=$4 what=$5 files=$6 want=$7
    rows=$((rows + 1)); fresh_out
    local a=$work/pty.a b=$work/pty.b status f
    rm -f "$a" "$b"
    socat pty,raw,echo=0,link="$a" pty,raw,echo=0,link="$b" &
    local socat_pid=$!
    for _ in $(seq 50); do [ -e "$a" ] && [ -e "$b" ] && break; sleep 0.1; done
    local ck_line="kermit -Y -q -l $b -b 115200"
    if [ "$direction" = send ]; then
        (cd "$work/out" && run 150 $ck_line -C "set carrier-watch off,$settings,receive,statistics /verbose,exit" \
            > "$work/ck.out" 2>&1) &
        local ck_pid=$!
        sleep 0.3
        # shellcheck disable=SC2086
        run 150 "$tool" --line "$a" --baud 115200 kermit send $opts "$work/src/"$what 2>"$work/log"
    else
        (cd "$work/src" && run 150 $ck_line -C "set carrier-watch off,set delay 1,$settings,send $what,statistics /verbose,exit" \
            > "$work/ck.out" 2>&1) &
        local ck_pid=$!
        # shellcheck disable=SC2086
        run 150 "$tool" --line "$a" --baud 115200 kermit receive $opts "$work/out" 2>"$work/log"
    fi
    status=$?
    wait $ck_pid
    kill $socat_pid 2>/dev/null; wait $socat_pid 2>/dev/null
    [ $status -eq 0 ] || { fail "$name: status $status"; cat "$work/log" "$work/ck.out"; return; }
    for f in $files; do
        cmp -s "$work/src/$f" "$work/out/$f" || fail "$name: $f differs"
    done
    grep -E -q "$want" "$work/ck.out" || { fail "$name: C-Kermit's statistics lack '$want'"; cat "$work/ck.out"; }
}

windows_group() {
    head -c 20000000 /dev/urandom > "$work/src/data20.bin"
    local w direction
    for direction in send receive; do
        for w in 4 8 31; do
            pair_row "$direction, C-Kermit window $w, 20 MB" $direction "set window $w,set file type binary" "" \
                data20.bin data20.bin "window slots used +: [0-9]+ of $w\b"
        done
        # C-Kermit names its own window after "of"; the slots it used show ours was the limit.
        pair_row "$direction, our window 4 is the smaller" $direction "set file type binary" "--window 4" \
            rand.bin rand.bin "window slots used +: [1-4] of 30\b"
        # C-Kermit in local mode, scanning a one-byte binary file, sends it empty to a receiver
        # that does not tell its file mode (WHATAMI); without the scan it sends the byte.
        pair_row "$direction, one byte" $direction "set file scan off,set file type binary" "" one one "of 30\b"
        pair_row "$direction, text mode: LF file arrives unchanged" $direction "set file type text" --text \
            lf.txt lf.txt "of 30\b"
        pair_row "$direction, even parity, eighth-bit prefixing" $direction "set parity even,set file type binary" \
            --7bit ctl.bin ctl.bin "of 30\b"
        pair_row "$direction, C-Kermit window 1: stop-and-wait" $direction "set window 1,set file type binary" "" \
            rand.bin rand.bin "window slots used +: 1 of 1\b"
        pair_row "$direction, --no-window: stop-and-wait" $direction "set file type binary" --no-window \
            rand.bin rand.bin "window slots used +: 1 of 30\b"
    done
    pair_row "send, a wildcard batch of three" send "set file type binary" "" "w*.dat" "w1.dat w2.dat w3.dat" "of 30\b"
    pair_row "receive, a wildcard batch of three" receive "set file type binary" "" "w*.dat" "w1.dat w2.dat w3.dat" "of 30\b"
}

streaming_group() {
    # Streaming: C-Kermit receives no acknowledgement of data from us, only of S, F, Z and B.
    pair_row "receive, streaming" receive "set streaming on,set file type binary" --stream big.bin big.bin \
        "packets received +: [1-5]\$"
    pair_row "send, streaming" send "set streaming on,set file type binary" --stream big.bin big.bin "\(streaming\)"
    pair_row "not offered on a pty: windows" send "set streaming on,set file type binary" "" big.bin big.bin "of 30\b"
}

faults_windows_group() {
    local direction w
    for direction in send receive; do
        for w in 8 31; do
            fault_row "$direction, window $w, light faults" "$direction" \
                "--skip 300 --flip 0.00001 --dup 0.00001 --drop 0.000005" 7 ckermit "set window $w" "" deliver
            fault_row "$direction, window $w, flipped, duplicated and dropped bytes, stalls" "$direction" \
                "--skip 300 --flip 0.0001 --dup 0.0001 --drop 0.00005 --delay 0.000005 --delay-ms 1500" 8 ckermit "set window $w"
        done
        fault_row "$direction, streaming on a faulty line ends with an error" "$direction" \
            "--skip 300 --flip 0.0002" 9 ckermit "set streaming on" --stream fail
    done
}

make_files
case $group in
    receive) receive_group ;;
    send) send_group ;;
    gkermit) gkermit_group ;;
    server) server_group ;;
    faults_send) faults_group send ;;
    faults_receive) faults_group receive ;;
    windows) windows_group ;;
    streaming) streaming_group ;;
    faults_windows) faults_windows_group ;;
    *) echo "unknown group $group"; exit 2 ;;
esac
echo "$group: $rows rows, $failures failures"
[ $failures -eq 0 ]
