#!/usr/bin/env bash
# The engines that run over transfer::Line and transfer::Report reach the port, the program's
# waits and the dialogs only through them: none of their sources includes a serial/ or shell/
# header, the message boxes, the dialogs or their control ids, the services or the comm-driver
# line. Each engine's binding to the port (the files that build the comm-driver line and the dialog
# report) is left out.
set -euo pipefail
src=${1:?source directory}
cd "$src"
engines=(transfer/kermit transfer/bplus transfer/zmodem transfer/xymodem)
bindings=(transfer/kermit/kermit.cpp transfer/bplus/bplus.h transfer/bplus/session.cpp transfer/bplus/binding.cpp
          transfer/zmodem/zmodem.cpp transfer/xymodem/xymodem.cpp)
forbidden='#include "(serial/|shell/|platform/dialog\.h|transfer/(dialogs|dialog_report|dialog_ids|services|comm_line)\.h)'
status=0
for dir in "${engines[@]}"; do
    for file in "$dir"/*.cpp "$dir"/*.h; do
        for binding in "${bindings[@]}"; do
            [ "$file" = "$binding" ] && continue 2
        done
        if grep -nE "$forbidden" "$file"; then
            echo "$file: an engine source reaches past its line and report" >&2
            status=1
        fi
    done
done
exit $status
