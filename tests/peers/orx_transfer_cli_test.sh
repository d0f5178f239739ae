#!/usr/bin/env bash
# orx-transfer against lrzsz on ptys, as a user runs it: what it answers about existing files,
# its exit status when nothing arrived, DOWNLOAD_DIR, and progress on standard error that ends
# its last line (nothing at all on standard output).
# usage: orx_transfer_cli_test.sh BUILD_DIR
set -uo pipefail
build=${1:?build directory}
tool=$build/orx-transfer
relay=$build/fault-relay
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/src"
echo new > "$work/src/f.txt"
head -c 300000 /dev/urandom > "$work/src/big.bin"

# Runs orx-transfer (bounded); keeps its status in $status, its output in out and err.
transfer() {
    timeout --kill-after=5 60 "$tool" "$@" >"$work/out" 2>"$work/err"
    status=$?
}

# Every run: nothing on standard output, and standard error ends its last line.
check_output() {   # label
    [ ! -s "$work/out" ] || fail "$1: wrote to standard output"
    [ ! -s "$work/err" ] || [ "$(tail -c 1 "$work/err" | od -An -c | tr -d ' ')" = '\n' ] \
        || fail "$1: last line of standard error not ended: $(tail -c 60 "$work/err" | od -An -c | tr -s ' ')"
    ! tr '\r' '\n' <"$work/err" | grep -q '^: ' || fail "$1: a progress line without its file name"
}

sz_line() { echo "pty:cd '$work/src' && exec sz -q $*"; }   # sz options, then files

# An existing file stays unless the user said so, whatever the sender asks; a transfer whose only
# file was refused has failed.
while IFS='|' read -r label sz_options options want_status want_content; do
    rm -rf "${work:?}/in"; mkdir -p "$work/in"
    echo old > "$work/in/f.txt"
    transfer --line "$(sz_line "$sz_options" f.txt)" $options zmodem receive "$work/in"
    [ "$status" -eq "$want_status" ] || fail "$label: status $status, wanted $want_status"
    [ "$(cat "$work/in/f.txt")" = "$want_content" ] || fail "$label: the file holds $(cat "$work/in/f.txt")"
    check_output "$label"
done <<'ROWS'
no option: the file stays|||1|old
--no: the file stays||--no|1|old
sz -y asks to overwrite: the file stays|-y||1|old
--overwrite||--overwrite|0|new
--yes||--yes|0|new
ROWS

# Without DIR every receive uses DOWNLOAD_DIR.
for row in "zmodem|sz -q f.txt" "ymodem|sb -q f.txt"; do
    IFS='|' read -r protocol sender <<<"$row"
    rm -rf "${work:?}/dl"; mkdir -p "$work/dl"
    (cd "$work" && DOWNLOAD_DIR="$work/dl" timeout --kill-after=5 60 "$tool" \
        --line "pty:cd '$work/src' && exec $sender" "$protocol" receive) >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 0 ] || fail "$protocol receive into DOWNLOAD_DIR: status $status"
    cmp -s "$work/src/f.txt" "$work/dl/f.txt" || fail "$protocol receive into DOWNLOAD_DIR: no file there"
    [ ! -e "$work/f.txt" ] || fail "$protocol receive into DOWNLOAD_DIR: stored in the current directory"
    check_output "$protocol receive into DOWNLOAD_DIR"
done

# Messages in the middle of a file (a damaged line) and the end of a send.
rm -rf "${work:?}/in"; mkdir -p "$work/in"
transfer --line "pty:exec '$relay' --seed 3 --skip 200 --flip 0.0001 stdio: \"$(sz_line big.bin)\"" zmodem receive "$work/in"
check_output "zmodem receive through a damaged line"
rm -rf "${work:?}/in"; mkdir -p "$work/in"
transfer --line "pty:cd '$work/in' && exec rz -q" zmodem send "$work/src/big.bin"
[ "$status" -eq 0 ] || fail "zmodem send: status $status"
check_output "zmodem send"

# SIGTERM ends every wait promptly, as an abort: a far end that never answers, a far end that
# stopped in the middle of a file.
silent="pty:exec sleep 60"
while IFS='|' read -r label line command; do
    rm -rf "${work:?}/in"; mkdir -p "$work/in"
    start=$SECONDS
    # shellcheck disable=SC2086
    timeout --preserve-status --kill-after=5 -s TERM 2 "$tool" --line "${line/SILENT/$silent}" $command \
        >/dev/null 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "SIGTERM, $label: status $status"
    [ $((SECONDS - start)) -le 5 ] || fail "SIGTERM, $label: $((SECONDS - start)) s"
done <<ROWS
xmodem receive|SILENT|xmodem receive --crc $work/in/x
xmodem send|SILENT|xmodem send $work/src/big.bin
ymodem receive|SILENT|ymodem receive $work/in
ymodem send|SILENT|ymodem send $work/src/big.bin
zmodem receive|SILENT|zmodem receive $work/in
zmodem send|SILENT|zmodem send $work/src/big.bin
zmodem receive, sender stalled in the file|pty:exec '$relay' --skip 100000 --delay 1 --delay-ms 60000 stdio: "$(sz_line "" big.bin)"|zmodem receive $work/in
ROWS

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
