#!/usr/bin/env bash
# Bounded fuzzing run of the emulator; skipped (exit 77) when clang's libFuzzer was not available.
set -euo pipefail
fuzzer=${1:?fuzzer binary}
seeds=${2:?seed directory}
seconds=${3:-40}
[ -x "$fuzzer" ] || { echo "no fuzzer built (clang with libFuzzer missing)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "${work:?}"' EXIT
cp "$seeds"/* "$work"/
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$work/" "$work" 2>&1 | tail -n 15
