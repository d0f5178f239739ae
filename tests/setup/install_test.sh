#!/bin/sh
# Installs the build into a fresh prefix and checks the programs, the desktop entry and the icon.
# $1: the build directory; the remaining arguments: the programs that must land in bin/.
set -eu
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "${prefix:?}"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null

for program in "$@"; do
    [ -x "$prefix/bin/$program" ] || { echo "bin/$program not installed"; exit 1; }
done
entry=$prefix/share/applications/winorx.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/winorx.svg
[ -f "$entry" ] || { echo "desktop entry not installed"; exit 1; }
[ -f "$icon" ] || { echo "icon not installed"; exit 1; }
for line in 'Exec=winorx' 'Icon=winorx' 'Terminal=false' 'Categories=Network;TerminalEmulator;'; do
    grep -qx "$line" "$entry" || { echo "desktop entry lacks $line"; exit 1; }
done
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry" | grep -v ': hint: ' | { ! grep .; }
fi
grep -q '<svg' "$icon" || { echo "icon is not an SVG"; exit 1; }
if command -v xmllint > /dev/null; then
    xmllint --noout "$icon"
fi
echo "install ok"
