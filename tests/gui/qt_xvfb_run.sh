#!/bin/sh
# Runs a GUI test program on a private X server; skips (77) when Xvfb is not installed.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: xvfb-run/Xvfb not installed (apt-get install xvfb xauth); GUI test not run"
    exit 77
fi
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
