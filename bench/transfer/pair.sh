# shellcheck shell=bash disable=SC2016,SC2154
# Sourced by the transfer benchmarks: one transfer between two ends joined by socat, each end on a
# pty of its own, both under time(1). Needs $work (with src/data.bin and out/) set by the caller.

# One end's script: in DIR, COMMAND with its CPU under time(1), writing "elapsed user system" to
# FILE, the elapsed time to the millisecond (time(1) gives hundredths). The end ignores the hangup
# socat gives it when the other end has gone, so its figures are always written.
end_script() {   # script dir file command
    printf '%s\n' "cd '$2' || exit 1" "trap '' HUP" 'start=$(date +%s.%N)' \
        "/usr/bin/time -f '%U %S' -o '$3.cpu' $4 2>/dev/null" \
        "echo \"\$(echo \"\$(date +%s.%N) - \$start\" | bc) \$(tail -1 '$3.cpu')\" > '$3'" > "$1"
}

# rx and rb flush their input after every reply and throw away unsent output when they restore
# their terminal at exit, which on a pty loses blocks and their last ACK: they run on socat's
# socket instead, with the sender still on a pty.
line_of() {   # receiver command: socat's options for its end
    case $1 in rx\ *|rb) echo "" ;; *) echo ",pty,raw,echo=0,setsid,ctty" ;; esac
}

# One transfer: sender and receiver commands; leaves "elapsed user system" of each end in
# $work/send.t and $work/recv.t, and checks the one file received.
transfer() {   # sender receiver
    rm -f "$work"/send.t* "$work"/recv.t*
    end_script "$work/send.sh" "$work/src" "$work/send.t" "$1"
    end_script "$work/recv.sh" "$work/out" "$work/recv.t" "$2"
    timeout --kill-after=5 180 socat "SYSTEM:sh $work/send.sh,pty,raw,echo=0,setsid,ctty" \
        "SYSTEM:sh $work/recv.sh$(line_of "$2")" || { echo "failed: $1 | $2" >&2; exit 1; }
    # The ends may outlive socat by a moment.
    for _ in $(seq 150); do [ -s "$work/send.t" ] && [ -s "$work/recv.t" ] && break; sleep 0.1; done
    local got
    got=$(find "$work/out" -type f | head -1)
    [ -n "$got" ] && cmp -s "$work/src/data.bin" "$got" || { echo "received data differ: $1 | $2" >&2; exit 1; }
    rm -f "${got:?}"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# time(1) puts a line about a non-zero exit status before the figures.
cpu() { tail -1 "$1" | awk '{ print $2 + $3 }'; }
# An end's time from its start to its exit: FILE is $work/send.t or $work/recv.t.
end_elapsed() { tail -1 "$1" | awk '{ print $1 }'; }
