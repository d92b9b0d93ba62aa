#!/usr/bin/env bash
# Takes pictures of the Windows installer's pages under Wine on a virtual
# display of its own: the licence, the folder, the end of the install (then
# it uninstalls again, silently).
#   scripts/installer-screenshots.sh [WINDOWS_BUILD [OUT_FOLDER]]   (default build-win, docs)
# Needs the installer (the build's target windows-package), Xvfb, xdotool and
# ImageMagick's import. Each page is waited for by its window's title.
set -euo pipefail
cd "$(dirname "$0")/.."
win=$(realpath "${1:-build-win}")
out=$(realpath -m "${2:-docs}")
# shellcheck source=/dev/null
. "$win/generated/windows-package.env"  # version=
setup=$win/dist/velt1flash-$version-setup.exe
[ -f "$setup" ] || { echo "installer-screenshots: no $setup (build the target windows-package)" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "installer-screenshots: $tool is missing" >&2; exit 1; }
done
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$display_file")"

# Waits (a minute at most) for the installer's window titled "... Setup: TITLE".
page() {
  local id=
  for _ in $(seq 600); do
    id=$(xdotool search --name "Setup: $1\$" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "installer-screenshots: no page \"$1\"" >&2; exit 1; }
  echo "$id"
}
# The page as it is on the screen, once it has been drawn.
shoot() {
  local id
  id=$(page "$1")
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  sleep 1  # Wine hands the window's surface to the X server when idle
  import -window "$id" "$out/installer-$2.png"
  echo "installer-screenshots: $out/installer-$2.png"
}

mkdir -p "$out"
# Wine's own desktop draws the windows' title bars (Xvfb has no window manager).
"$wine" explorer /desktop=VELT,600x400 "$setup" >/dev/null 2>&1 &
shoot "License Agreement" license
xdotool key Return  # I Agree
shoot "Installation Folder" folder
xdotool key Return  # Install
shoot "Completed" done
xdotool key Return  # Close
"$wine" "C:\\Program Files\\VELT-1 Flash\\uninst.exe" /S || true
# The uninstaller goes on from a copy of itself: its end is waited for.
installed="$WINEPREFIX/drive_c/Program Files/VELT-1 Flash"
for _ in $(seq 240); do [ -e "$installed" ] || break; sleep 0.5; done
