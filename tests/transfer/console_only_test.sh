#!/usr/bin/env bash
# An orx-transfer program holds nothing of the headless test backend: it runs on the console
# backend alone, with the engines over the transfer line and the console report.
# usage: console_only_test.sh PROGRAM
set -euo pipefail
program=${1:?program}
symbols=$(nm -C "$program")
if grep ' headless::' <<<"$symbols" | head -n 5 | grep .; then
    echo "$program: links the headless backend" >&2
    exit 1
fi
