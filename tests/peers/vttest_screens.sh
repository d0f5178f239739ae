#!/usr/bin/env bash
# Drives vttest with our emulator and compares every snapshot with its expected screen.
set -uo pipefail
driver=${1:?driver}
here=${2:?source directory}
command -v vttest >/dev/null || { echo "vttest is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "${out:?}"' EXIT
"$driver" "$here/vttest_screens.script" "$out" || { echo "vttest_driver failed"; exit 1; }
failed=0
for expected in "$here"/vttest_screens/*.txt; do
  name=$(basename "$expected")
  if ! diff -u "$expected" "$out/$name"; then
    echo "screen $name differs"
    failed=1
  fi
done
exit $failed
