#!/usr/bin/env bash
# A serial server on loopback for the tests: a socat pseudo-terminal pair is the "serial port"
# (WORK/dev is ser2net's end, WORK/far the device's end), ser2net serves it on free ports with a
# telnet(rfc2217) (the port starts at 1200 7O2 there), a telnet and a raw tcp accepter, the modem
# lines shim preloaded into it.
# usage: ser2net_fixture.sh start WORK SHIM.so   (writes WORK/rfc2217.port, telnet.port, raw.port)
#        ser2net_fixture.sh stop WORK
# WORK/carrier exists while the device raises carrier; WORK/lines.log lists DTR and RTS changes.
set -uo pipefail
action=${1:?start or stop}
work=${2:?work directory}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Listening on the port, seen without connecting (a probe connection would hold the device a moment).
listening() {   # port
    awk -v port="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == port { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6
}

start() {
    local shim=${1-}      # empty: no shim
    mkdir -p "$work"
    socat pty,raw,echo=0,link="$work/dev" pty,raw,echo=0,link="$work/far" >"$work/socat.log" 2>&1 &
    echo $! >> "$work/pids"
    for _ in $(seq 50); do [ -e "$work/dev" ] && [ -e "$work/far" ] && break; sleep 0.1; done
    touch "$work/carrier"
    local attempt
    for attempt in 1 2 3; do
        local p1 p2 p3
        p1=$(free_port); p2=$(free_port); p3=$(free_port)
        cat > "$work/ser2net.yaml" <<YAML
connection: &rfc2217
  accepter: telnet(rfc2217),tcp,127.0.0.1,$p1
  connector: serialdev,$work/dev,1200o72,local
connection: &telnet
  accepter: telnet,tcp,127.0.0.1,$p2
  connector: serialdev,$work/dev,9600n81,local
connection: &raw
  accepter: tcp,127.0.0.1,$p3
  connector: serialdev,$work/dev,9600n81,local
YAML
        ORX_LINES_LOG="$work/lines.log" ORX_CARRIER_FILE="$work/carrier" LD_PRELOAD="$shim" \
            ser2net -n -d -c "$work/ser2net.yaml" -P "$work/ser2net.pid" >"$work/ser2net.log" 2>&1 &
        local pid=$!
        for _ in $(seq 50); do listening "$p1" && listening "$p2" && listening "$p3" && break; sleep 0.1; done
        if kill -0 "$pid" 2>/dev/null && listening "$p1" && listening "$p2" && listening "$p3"; then
            echo "$pid" >> "$work/pids"
            echo "$p1" > "$work/rfc2217.port"; echo "$p2" > "$work/telnet.port"; echo "$p3" > "$work/raw.port"
            : > "$work/lines.log"
            return 0
        fi
        kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null    # a port was taken meanwhile: again
    done
    echo "ser2net did not start:"; cat "$work/ser2net.log"
    return 1
}

stop() {
    [ -f "$work/pids" ] || return 0
    local pid
    while read -r pid; do kill "$pid" 2>/dev/null; done < "$work/pids"
    rm -f "${work:?}/pids"
}

case "$action" in
    start) start "${3:-}" ;;
    stop) stop ;;
    *) echo "usage: $0 start WORK SHIM | stop WORK" >&2; exit 2 ;;
esac
