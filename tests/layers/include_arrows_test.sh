#!/usr/bin/env bash
# The layers' include arrows point one way: the shell sits on top, the emulator and the
# configuration below it, the settings record, waits and log file below everything but the
# platform layer. Each row names a directory and the headers none of its sources may include.
set -euo pipefail
src=${1:?source directory}
cd "$src"
rows=(
    "terminal|shell/|serial/|config/|dialer/|transfer/"
    "serial|shell/|terminal/|config/|dialer/|transfer/"
    "config|shell/"
    "dialer|shell/"
    "transfer|shell/"
    "runtime|shell/|terminal/|serial/|config/|dialer/|transfer/|settings/|resources/"
    "settings|shell/|terminal/|serial/|config/|dialer/|transfer/|runtime/|resources/|platform/"
)
status=0
for row in "${rows[@]}"; do
    dir=${row%%|*}
    forbidden="#include \"(${row#*|})"
    [ -d "$dir" ] || { echo "$dir: no such directory" >&2; status=1; continue; }
    while IFS= read -r hit; do
        echo "$hit: $dir/ may not include this layer" >&2
        status=1
    done < <(grep -rnE --include='*.h' --include='*.cpp' "$forbidden" "$dir" || true)
done
exit $status
