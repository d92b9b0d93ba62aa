#!/usr/bin/env bash
# Cross-builds the Windows programs and tests with mingw-w64 and runs them
# under Wine against the simulated bus:
#   - the unit and engine tests (codecs, scrambler, loader, engine in virtual
#     time), the window model's tests, and the port component's tests
#     against a COM port that Wine maps to the pseudo-terminal of a
#     velt-bus-sim;
#   - the Win32 window driven by its messages on a virtual display (Xvfb),
#     and its search and update through a COM port;
#   - velt-flash.exe updating three simulated cards through a COM port, one
#     card through a port that another program left with XON/XOFF and
#     hardware flow control on, the port list, an adapter pulled out during
#     an update, a missing port, and an update stopped by the console's
#     Ctrl-C whose printed finish command, run through cmd.exe from another
#     folder, writes every card left; two buses (COM15, COM16) updated at
#     once by one velt-flash.exe;
#   - velt-image.exe packing the demo firmware;
#   - the release folder: the three programs, each importing only DLLs that
#     Windows itself has, and README-windows.txt.
# Wine's results count, not its timings. The Wine prefix lives in the Windows
# build folder.
#   scripts/windows-tests.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default build, build-win)
# With VELT_SCREENSHOTS=FOLDER (relative to the sources), the window's test
# leaves its screenshots there as win32-*.png.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
[ -z "${VELT_SCREENSHOTS:-}" ] || export VELT_SCREENSHOTS="$(realpath "$VELT_SCREENSHOTS")"
linux=$(realpath -m "${1:-build}")
win=$(realpath -m "${2:-build-win}")
jobs=$(nproc)

# Debian keeps Wine's programs out of PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
# No menu entries of the installer's shortcuts in the desktop's menus.
export WINEPREFIX="$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A new Wine prefix is made beside the build (it mostly waits).
boot_pid=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$win"
  "$wine" wineboot -i &
  boot_pid=$!
fi

# The simulator and the image tools come from the Linux build.
[ -f "$linux/CMakeCache.txt" ] || cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$linux" --target velt-bus-sim velt-image embed-file -j"$jobs"
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" -DVELT_HOST_BIN="$linux" >/dev/null
cmake --build "$win" --target windows-tests -j"$jobs"

# The window's tests need a display: a virtual one of their own.
xvfb_pid=
if command -v Xvfb >/dev/null; then
  rm -f "$win/xvfb-display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$win/xvfb-display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$win/xvfb-display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$win/xvfb-display")"
fi

[ -z "$boot_pid" ] || wait "$boot_pid"
run() { "$wine" "$@"; }

sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
  "$wineserver" -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Starts a simulator on the pty LINK with the cards given; its pid in sims.
start_sim() {
  local link=$1 report=$2
  shift 2
  rm -f "$link" "$report"
  "$linux/velt-bus-sim" --link "$link" --fast --report "$report" "$@" >/dev/null &
  sim_pid=$!
  sims+=("$sim_pid")
  for _ in $(seq 100); do [ -e "$link" ] && return 0; sleep 0.1; done
  echo "windows-tests: the simulator did not make $link" >&2
  return 1
}
# Maps COMn to a path (or, with no path, removes the mapping); Wine takes
# the change when its server restarts.
map_com() {
  if [ $# -gt 1 ]; then
    run reg add 'HKLM\Software\Wine\Ports' /v "$1" /t REG_SZ /d "$2" /f >/dev/null
  else
    run reg delete 'HKLM\Software\Wine\Ports' /v "$1" /f >/dev/null 2>&1 || true
    rm -f "$WINEPREFIX/dosdevices/${1,,}"
  fi
}

port_bus=$win/port-bus
e2e_bus=$win/e2e-bus
e2e_report=$win/e2e-report.json
# The port tests: an application card at 3, a card in its boot loader at 7.
start_sim "$port_bus" "$win/port-report.json" --card 3 --card 7:boot
# The update: a card with stored events, one of another type, one stuck in
# its boot loader.
start_sim "$e2e_bus" "$e2e_report" --card 0:events=e --card 3:type=v --card 7:boot
e2e_sim=$sim_pid
# The window's update: a card with stored events and one more.
window_bus=$win/window-bus
window_report=$win/window-report.json
start_sim "$window_bus" "$window_report" --card 0:events=e --card 5
window_sim=$sim_pid
# The adapter pulled out during an update: the line closes after 5 lines.
start_sim "$win/pull-bus" "$win/pull-report.json" --card 0:pull-cable-after=5 --card 2
# A port left with flow control on by another program (as "mode COM13:
# xon=on" would on Windows; under Wine a COM port's DCB is its
# pseudo-terminal's termios): the cards' answers hold 0x13 and 0x11 now and
# then, which such a port would take for XOFF and XON.
start_sim "$win/flow-bus" "$win/flow-report.json" --card 0
flow_sim=$sim_pid
stty -F "$win/flow-bus" ixon ixoff crtscts
# Two buses at once in one velt-flash.exe (a service bench): a card on
# each, COM15 and COM16.
start_sim "$win/bench-a" "$win/bench-a.json" --card 1
bench_a=$sim_pid
start_sim "$win/bench-b" "$win/bench-b.json" --card 2
bench_b=$sim_pid
# The update stopped by the console's Ctrl-C while card 0 is written (each
# line takes 100 ms), card 2 not reached; then the command it printed.
start_sim "$win/stop-bus" "$win/stop-report.json" --card 0 --card 2 --write-ms 100
stop_sim=$sim_pid
map_com COM6 "$port_bus"
map_com COM7 "$e2e_bus"
map_com COM8 "$win/pull-bus"
map_com COM9
map_com COM10 "$window_bus"
map_com COM13 "$win/flow-bus"
map_com COM14 "$win/stop-bus"
map_com COM15 "$win/bench-a"
map_com COM16 "$win/bench-b"
# The port tests' port that nobody serves: COM11 on a pty whose other end
# never reads (a large write cannot complete there).
rm -f "$win/stuck-bus"
python3 -c 'import os, pty, signal, sys, tty
m, s = pty.openpty()
tty.setraw(s)
os.symlink(os.ttyname(s), sys.argv[1])
os.close(s)
signal.pause()' "$win/stuck-bus" &
sims+=("$!")
for _ in $(seq 100); do [ -e "$win/stuck-bus" ] && break; sleep 0.1; done
map_com COM11 "$win/stuck-bus"
export VELT_TEST_STUCK_COM=COM11
"$wineserver" -k 2>/dev/null || true
# One server for all the runs below, quiet (it reports its objects when it
# is stopped).
"$wineserver" -p >/dev/null 2>&1

failed=0
check() {
  if [ "$1" = ok ]; then echo "windows-tests: $2: ok"; else echo "windows-tests: $2: FAILED" >&2; failed=1; fi
}

# The command-line updates (and the adapter pulled out on COM8) mostly wait
# for the bus: they run beside the tests below, and are checked after them.
cd "$win"
run ./velt-flash.exe update --port COM8 --yes --json >"$win/pull-flash.json" 2>"$win/pull-flash.err" &
pull=$!
run ./velt-flash.exe update --port COM13 --yes --json >"$win/flow-flash.json" 2>"$win/flow-flash.err" &
flow=$!
run ./velt-flash.exe update --port COM7 --yes --json >"$win/e2e-flash.json" 2>"$win/e2e-flash.err" &
e2e=$!
run ./velt-flash.exe update --port COM15 --port 16 --yes --json >"$win/bench-flash.json" 2>"$win/bench-flash.err" &
bench=$!
# An image of 64 lines in a folder whose name cmd.exe would read as a
# command and a variable (& and %); the console's Ctrl-C once card 0 is being
# written (console-stop-check prints the exit code); the finish command as
# printed, through cmd.exe, from another folder.
stop_fw="$win/fw dir & 100%"
stop_image="$stop_fw/new.img"
mkdir -p "$stop_fw" "$win/another folder"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) & 255 for i in range(8192)))' >"$win/stop-fw.bin"
"$linux/velt-image" pack "$win/stop-fw.bin" -o "$stop_image" --version 1.02 --date 2026-12-16 --format bin \
  --seed 1 >/dev/null
windows_path() { echo "Z:${1//\//\\}"; }
rm -f "$win/stop.log" "$win/finish-line.txt"
(
  run ./tests/console-stop-check.exe stop.out stop.err 'card 0: Firmware updating' 300 velt-flash.exe update \
    --port COM14 --image "$(windows_path "$stop_image")" --yes --log stop.log >stop-code.txt 2>stop-check.err || true
  tr -d '\r' <stop.err | sed -n 's/^  \(.*velt-flash\.exe update .*\)$/\1/p' | head -n1 >finish-line.txt
  set +e
  run ./tests/cmd-line-run.exe "$(windows_path "$win/another folder")" finish-line.txt >finish.out 2>finish.err
  echo $? >finish-code.txt
) &
stop_run=$!

cd "$win/tests"
for t in tools_test firmware_test engine_test app_model_test; do
  if run "./$t.exe" --gtest_brief=1; then check ok "$t"; else check no "$t"; fi
done
if VELT_TEST_COM=COM6 run ./port_test.exe --gtest_brief=1; then check ok port_test; else check no port_test; fi

# The window, driven by its messages on the virtual display, and its search
# and update of the card at 0 through COM10; then the simulator's report
# must show the image in that card and not in the unticked one.
if [ -z "$xvfb_pid" ]; then
  check no "win32_window_test (no Xvfb: run scripts/setup-tests.sh)"
elif VELT_TEST_WINDOW_COM=COM10 run ./win32_window_test.exe --gtest_brief=1; then
  check ok "win32_window_test (the window's states, and its update through COM10)"
else
  check no win32_window_test
fi
if [ -n "${VELT_SCREENSHOTS:-}" ]; then
  shopt -s nullglob
  "$src/scripts/bmp_to_png.py" "$VELT_SCREENSHOTS"/win32-*.bmp
  shopt -u nullglob
fi
kill -INT "$window_sim" 2>/dev/null || true  # the report is written on the way out
wait "$window_sim" 2>/dev/null || true
if run ./flash-report-check.exe ../demo-firmware.img "$window_report" 0 &&
  ! run ./flash-report-check.exe ../demo-firmware.img "$window_report" 5 >/dev/null 2>&1; then
  check ok "the window's update put the image into the ticked card only"
else
  check no "the window's update put the image into the ticked card only"
fi

cd "$win"
# velt-image.exe packs the demo firmware exactly as the Linux build did.
run ./velt-image.exe pack "$src/resources/demo-firmware.hex" -o "$win/demo-firmware-win.img" \
  --version 1.02 --date 2026-12-16 --seed 1 >/dev/null
if cmp -s "$win/demo-firmware-win.img" "$win/demo-firmware.img" &&
  run ./velt-image.exe inspect "$win/demo-firmware-win.img" | grep -q '^verdict: *valid'; then
  check ok "velt-image pack and inspect"
else
  check no "velt-image pack and inspect"
fi

ports=$(run ./velt-flash.exe ports | tr -d '\r')
if grep -qx 'COM7' <<<"$ports"; then check ok "velt-flash ports lists COM7"; else check no "velt-flash ports lists COM7 (got: $ports)"; fi

set +e
wait "$e2e"
rc=$?
wait "$pull"
pull_rc=$?
wait "$flow"
flow_rc=$?
wait "$bench"
bench_rc=$?
set -e
tr -d '\r' <"$win/e2e-flash.err" >&2
kill -INT "$e2e_sim" 2>/dev/null || true
wait "$e2e_sim" 2>/dev/null || true
json=$(tr -d '\r' <"$win/e2e-flash.json")
ours=$(sed -n 's/.*{"address": \([0-9]*\), "type": "VELT-1".*/\1/p' <<<"$json")
# Each updated card is asked for its version afterwards: the image's.
image_version=$(sed -n 's/.*"card_version": "\([^"]*\)".*/\1/p' <<<"$json")
if [ "$rc" -eq 0 ] && grep -q '"result": "updated", "message"' <<<"$json" && [ -n "$ours" ] &&
  [ -n "$image_version" ] && grep -q "\"version_after\": \"$image_version\"" <<<"$json"; then
  check ok "velt-flash update on COM7 (cards $(echo $ours), each reading back version $image_version)"
else
  check no "velt-flash update on COM7 (exit $rc): $json"
fi
# shellcheck disable=SC2086
if run ./tests/flash-report-check.exe demo-firmware.img "$e2e_report" $ours; then
  check ok "the simulated cards hold the image"
else
  check no "the simulated cards hold the image"
fi

# Both buses written, one JSON document with an entry for each.
kill -INT "$bench_a" "$bench_b" 2>/dev/null || true
wait "$bench_a" 2>/dev/null || true
wait "$bench_b" 2>/dev/null || true
bench_json=$(tr -d '\r' <"$win/bench-flash.json")
if [ "$bench_rc" -eq 0 ] && grep -q '"exit_code": 0,$' <<<"$bench_json" && grep -q '^ "buses": \[$' <<<"$bench_json" &&
  [ "$(grep -c '"result": "updated"' <<<"$bench_json")" -eq 2 ] &&
  grep -q '"port": "COM15"' <<<"$bench_json" && grep -q '"port": "COM16"' <<<"$bench_json" &&
  run ./tests/flash-report-check.exe demo-firmware.img "$win/bench-a.json" 1 &&
  run ./tests/flash-report-check.exe demo-firmware.img "$win/bench-b.json" 2; then
  check ok "velt-flash.exe updates COM15 and COM16 at once, one JSON entry each"
else
  check no "two buses at once: exit $bench_rc, $bench_json $(tr -d '\r' <"$win/bench-flash.err" | grep -v '^\[COM1[56]\] {' | tail -n5)"
fi

# The adapter pulled out ends the update at once, as on Linux: exit 3, the
# card in progress failed and named with the command that finishes it, the
# next card not begun.
pull_err=$(tr -d '\r' <"$win/pull-flash.err")
pull_json=$(tr -d '\r' <"$win/pull-flash.json")
if [ "$pull_rc" -eq 3 ] && grep -q '"result": "port lost"' <<<"$pull_json" &&
  grep -q 'the adapter was disconnected while card 0 was being updated' <<<"$pull_err" &&
  grep -q -- '--cards 0,2$' <<<"$pull_err" &&
  grep -q '"address": 2, .*"result": "not started"' <<<"$pull_json"; then
  check ok "an adapter pulled out during the update ends it, naming card 0"
else
  check no "an adapter pulled out during the update: exit $pull_rc, $pull_err $pull_json"
fi

# The port left with flow control: the update completes and the card holds
# the image.
kill -INT "$flow_sim" 2>/dev/null || true
wait "$flow_sim" 2>/dev/null || true
if [ "$flow_rc" -eq 0 ] && run ./tests/flash-report-check.exe demo-firmware.img "$win/flow-report.json" 0; then
  check ok "an update through a port left with flow control on"
else
  check no "an update through a port left with flow control on: exit $flow_rc, $(tr -d '\r' <"$win/flow-flash.err")"
fi

# The console's Ctrl-C in the update: exit 130, the outcome of each card on
# stdout, the stop and the finish command (the program's full path, each
# word quoted for cmd.exe, cards 0 and 2) on stderr, the log ending with the
# engine's stop on a whole line. The Ctrl-C is the console's control event
# (the name "Ctrl-C" is the handler's; the C runtime's signal says SIGINT).
wait "$stop_run" || true
stop_code=$(tr -d '\r\n' <"$win/stop-code.txt" 2>/dev/null) || stop_code=
stop_err=$(tr -d '\r' <"$win/stop.err" 2>/dev/null) || stop_err=
stop_out=$(tr -d '\r' <"$win/stop.out" 2>/dev/null) || stop_out=
finish_line=$(cat "$win/finish-line.txt" 2>/dev/null) || finish_line=
stop_log_end=$(tail -c 1 "$win/stop.log" 2>/dev/null | od -An -c | tr -d ' ') || stop_log_end=
program_path=$(windows_path "$win/velt-flash.exe")
if [ "$stop_code" = 130 ] &&
  grep -q '^velt-flash: update stopped (Ctrl-C): aborted while card 0 was being updated' <<<"$stop_err" &&
  grep -qE '^0 .* no firmware: [0-9]+ of 64 lines written' <<<"$stop_out" &&
  grep -qE '^2 .* not started$' <<<"$stop_out" &&
  [ "$finish_line" = "$program_path update --port COM14 --image \"$(windows_path "$win")\\fw dir & 100\"%\"\\new.img\" --yes --cards 0,2" ] &&
  [ "$stop_log_end" = '\n' ] && tail -n3 "$win/stop.log" | grep -q 'breakProc()'; then
  check ok "the console's Ctrl-C stops an update: each card's outcome, the finish command, the log's last line"
else
  check no "the console's Ctrl-C in an update: exit ${stop_code:-none} ($(cat "$win/stop-check.err" 2>/dev/null)), finish command: $finish_line, stderr: $stop_err, stdout: $stop_out, log ends: $(tail -n1 "$win/stop.log" 2>/dev/null)"
fi
# The finish command, run as printed through cmd.exe from another folder,
# writes the image into both cards.
kill -INT "$stop_sim" 2>/dev/null || true
wait "$stop_sim" 2>/dev/null || true
finish_code=$(cat "$win/finish-code.txt" 2>/dev/null) || finish_code=
if [ "$finish_code" = 0 ] && run ./tests/flash-report-check.exe "$(windows_path "$stop_image")" "$win/stop-report.json" 0 2; then
  check ok "the printed finish command, through cmd.exe from another folder, writes cards 0 and 2"
else
  check no "the printed finish command through cmd.exe: exit ${finish_code:-none}, $(tr -d '\r' <"$win/finish.err" 2>/dev/null | tail -n3)"
fi

# velt-flash.exe run with the arguments after NAME CODE PATTERN FILE ends
# with exit code CODE and its standard error (kept in FILE) has a line
# matching PATTERN; checked as NAME.
check_exit() {
  local name=$1 code=$2 pattern=$3 file=$win/$4 rc=0
  shift 4
  run ./velt-flash.exe "$@" >/dev/null 2>"$file" || rc=$?
  local why
  why=$(tr -d '\r' <"$file")
  if [ "$rc" -eq "$code" ] && grep -q "$pattern" <<<"$why"; then
    check ok "$name"
  else
    check no "$name: exit $rc, $why"
  fi
}
# A COM port that is not there (the adapter unplugged): exit 3 with the reason.
check_exit "a missing port exits 3" 3 'COM9: no such device' missing-port.txt update --port COM9 --yes
# A port given by its number is the COM port, as the window's C=9.
check_exit "--port 9 is COM9" 3 '^velt-flash: COM9: no such device' port-number.txt search --port 9

# The help as Windows has it: %VELT_PORT% and the console's stops, no
# POSIX signals; search offers no answer to the events question.
flash_help=$(run ./velt-flash.exe --help | tr -d '\r')
search_help=$(run ./velt-flash.exe search --help | tr -d '\r')
if grep -qF '%VELT_PORT%' <<<"$flash_help" && grep -q '149 Ctrl-Break, the console closed' <<<"$flash_help" &&
  ! grep -qE 'SIGTERM|SIGHUP|143|\$VELT_PORT' <<<"$flash_help" && grep -qF '%VELT_PORT%' <<<"$search_help" &&
  ! grep -qE '^ +(-y,--yes|--no) ' <<<"$search_help"; then
  check ok "velt-flash.exe's help speaks of Windows"
else
  check no "velt-flash.exe's help: $flash_help $search_help"
fi

# The downloads: the zip with the programs stripped and the texts beside
# them, and the SHA-256 sums of the zip and the installer.
# shellcheck source=/dev/null
. "$win/generated/windows-package.env"  # version=
name=velt1flash-$version
dist=$win/dist
zip_list=$(unzip -Z1 "$dist/$name-windows-x64.zip" 2>&1 | sort | tr '\n' ' ') || true
nm=$(command -v x86_64-w64-mingw32-nm || echo nm)
unstripped=
for exe in FlashVelt1PE.exe velt-flash.exe velt-image.exe; do
  unzip -p "$dist/$name-windows-x64.zip" "$exe" >"$win/zipped.exe" 2>/dev/null || true
  # A stripped program has no symbol table: nm says "no symbols".
  symbols=$("$nm" "$win/zipped.exe" 2>&1) || true
  [ -s "$win/zipped.exe" ] && grep -q 'no symbols' <<<"$symbols" || unstripped+=" $exe"
done
rm -f "$win/zipped.exe"
expected='CHANGELOG.txt FlashVelt1PE.exe LICENSE.txt README-windows.txt velt-flash.exe velt-image.exe '
if [ "$zip_list" = "$expected" ] && [ -z "$unstripped" ]; then
  check ok "the zip $name-windows-x64.zip (the programs stripped, README, LICENSE, CHANGELOG)"
else
  check no "the zip $name-windows-x64.zip: holds $zip_list; not stripped:${unstripped:- none}"
fi
# The release's changelog has its version's section; its README says the
# files are unsigned.
zip_changelog=$(unzip -p "$dist/$name-windows-x64.zip" CHANGELOG.txt | tr -d '\r') || zip_changelog=
zip_readme=$(unzip -p "$dist/$name-windows-x64.zip" README-windows.txt | tr -d '\r') || zip_readme=
if grep -qE "^## \[$version\] - [0-9]{4}-[0-9]{2}-[0-9]{2}\$" <<<"$zip_changelog" &&
  ! grep -q '^## \[Unreleased\]' <<<"$zip_changelog" &&
  grep -q '^Signature: the programs and the installer of this download are not signed$' <<<"$zip_readme"; then
  check ok "the zip's CHANGELOG.txt heads its changes as version $version; its README says they are unsigned"
else
  check no "the zip's CHANGELOG.txt has no section $version, or its README does not say they are unsigned"
fi
if [ "$(cut -d' ' -f3 "$dist/$name-SHA256SUMS.txt" | tr '\n' ' ')" = "$name-windows-x64.zip $name-setup.exe " ] &&
  (cd "$dist" && sha256sum --quiet -c "$name-SHA256SUMS.txt"); then
  check ok "$name-SHA256SUMS.txt sums the zip and the installer"
else
  check no "$name-SHA256SUMS.txt sums the zip and the installer"
fi

# Signing with a throw-away certificate: the zipped programs and the
# installer verify against it; a flipped byte does not.
sign_dir=$(mktemp -d)
sign_failed=
if openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test \
  -keyout "$sign_dir/key.pem" -out "$sign_dir/cert.pem" >/dev/null 2>&1 &&
  VELT_SIGN_CERT=$sign_dir/cert.pem VELT_SIGN_KEY=$sign_dir/key.pem \
    "$src/scripts/windows-package.sh" "$win" "$sign_dir/dist" >"$sign_dir/package.log" 2>&1 &&
  unzip -q "$sign_dir/dist/$name-windows-x64.zip" -d "$sign_dir/unzipped"; then
  for f in "$sign_dir"/unzipped/*.exe "$sign_dir/dist/$name-setup.exe"; do
    osslsigncode verify -CAfile "$sign_dir/cert.pem" -in "$f" >/dev/null 2>&1 || sign_failed+=" $(basename "$f")"
  done
  signed_readme=$(tr -d '\r' <"$sign_dir/unzipped/README-windows.txt")
  grep -q '^Signature: the programs and the installer of this download are signed$' <<<"$signed_readme" &&
    ! grep -q 'are not signed' <<<"$signed_readme" || sign_failed+=" (the README does not say they are signed)"
  flipped=$sign_dir/flipped.exe
  cp "$sign_dir/dist/$name-setup.exe" "$flipped"
  python3 -c 'import sys
b = bytearray(open(sys.argv[1], "rb").read())
b[len(b) // 2] ^= 0xFF
open(sys.argv[1], "wb").write(b)' "$flipped"
  if osslsigncode verify -CAfile "$sign_dir/cert.pem" -in "$flipped" >/dev/null 2>&1; then
    sign_failed+=" (a flipped byte verifies)"
  fi
else
  sign_failed=" (not made: $(tail -n3 "$sign_dir/package.log" 2>/dev/null | tr '\n' ' '))"
fi
if [ -z "$sign_failed" ]; then
  check ok "signed with a throw-away certificate, the programs and the installer verify, a flipped byte does not"
else
  check no "signing with a throw-away certificate:$sign_failed"
fi
rm -rf "$sign_dir"

# The installer, silent, into the test prefix: run by Wine's user (an
# administrator) it installs for every user, into Program Files.
inst_win='C:\Program Files\VELT-1 Flash'
inst=$WINEPREFIX/drive_c/Program\ Files/VELT-1\ Flash
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VELT-1 Flash"
lnk=$menu/FlashVelt1PE.lnk
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\velt1flash'
installed=(FlashVelt1PE.exe velt-flash.exe velt-image.exe README-windows.txt LICENSE.txt CHANGELOG.txt uninst.exe)
set +e
run "$dist/$name-setup.exe" /S
rc=$?
set -e
missing=
for f in "${installed[@]}"; do [ -s "$inst/$f" ] || missing+=" $f"; done
if [ "$rc" -eq 0 ] && [ -z "$missing" ]; then
  check ok "the silent install put ${installed[*]} into $inst_win"
else
  check no "the silent install (exit $rc): missing in $inst_win:${missing:- nothing}"
fi
# The Start-menu folder "VELT-1 Flash": the shortcuts name the installed
# program (target and icon) and README.
lnk_strings=$( (strings -a "$lnk"; strings -a -el "$lnk") 2>/dev/null) || true
readme_strings=$( (strings -a "$menu/README-windows.lnk"; strings -a -el "$menu/README-windows.lnk") 2>/dev/null) || true
if grep -qiF "$inst_win\FlashVelt1PE.exe" <<<"$lnk_strings" &&
  grep -qiF "$inst_win\README-windows.txt" <<<"$readme_strings"; then
  check ok "the Start-menu folder VELT-1 Flash: FlashVelt1PE.lnk and README-windows.lnk into $inst_win"
else
  check no "the Start-menu folder VELT-1 Flash: FlashVelt1PE.lnk and README-windows.lnk into $inst_win"
fi
entry=$(run reg query "$key" 2>/dev/null | tr -d '\r') || entry=
entry_missing=
for v in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString InstallLocation; do
  grep -q "^ *$v *REG_SZ *[^ ]" <<<"$entry" || entry_missing+=" $v"
done
if [ -z "$entry_missing" ] && grep -q "DisplayVersion *REG_SZ *$version\$" <<<"$entry" &&
  grep -qF "InstallLocation    REG_SZ    $inst_win" <<<"$entry"; then
  check ok "the uninstaller's entry in Apps & features (version $version)"
else
  check no "the uninstaller's entry in Apps & features: missing${entry_missing:- nothing}: $entry"
fi

# The installed programs run: the window shows with its title (the version
# of the built-in image), velt-flash.exe tells the project's version.
builtin_img=$win/resources/builtin.img
[ -f "$builtin_img" ] || builtin_img=$win/demo-firmware.img
image_version=$("$linux/velt-image" inspect "$builtin_img" | sed -n 's/^version: *//p')
title=$(run ./tests/window-title-check.exe "$inst_win\FlashVelt1PE.exe" 60 2>&1 | tr -d '\r') || true
if [ "$title" = "VELT-1 PE/RE FLASH program v.$image_version" ]; then
  check ok "the installed FlashVelt1PE.exe shows its window: $title"
else
  check no "the installed FlashVelt1PE.exe shows its window: $title"
fi
said=$(run "$inst_win\velt-flash.exe" --version 2>&1 | tr -d '\r') || true
if grep -qE "^velt-flash $version( |\$)" <<<"$said"; then
  check ok "the installed velt-flash.exe --version: $said"
else
  check no "the installed velt-flash.exe --version: $said"
fi

# The silent uninstall: the uninstaller runs a copy of itself from the
# temporary folder and returns at once; its work is waited for (2 minutes
# at most).
run "$inst_win\uninst.exe" /S || true
left=
for _ in $(seq 240); do
  left=
  [ ! -e "$inst" ] || left+=" $(ls -A "$inst" | tr '\n' ' ')(in $inst_win)"
  [ ! -e "$menu" ] || left+=" the Start-menu folder ($(ls -A "$menu" | tr '\n' ' '))"
  run reg query "$key" >/dev/null 2>&1 && left+=" the registry entry"
  [ -n "$left" ] || break
  sleep 0.5
done
if [ -z "$left" ]; then
  check ok "the silent uninstall left no files, shortcut or registry entry"
else
  check no "the silent uninstall left:$left"
fi

# The release folder, ready to zip: nothing to put beside the programs.
missing=
for f in FlashVelt1PE.exe velt-flash.exe velt-image.exe README-windows.txt; do
  [ -s "$win/release/$f" ] || missing+=" $f"
done
system32=$(ls "$WINEPREFIX/drive_c/windows/system32")
objdump=$(command -v x86_64-w64-mingw32-objdump || echo objdump)
foreign=
for f in "$win"/release/*.exe; do
  # Every Windows program imports KERNEL32.dll: a list without it was not read.
  imports=$("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p') || imports=
  grep -qix 'KERNEL32.dll' <<<"$imports" || foreign+=" $(basename "$f"):(imports not read)"
  for dll in $imports; do
    grep -qixF "$dll" <<<"$system32" || foreign+=" $(basename "$f"):$dll"
  done
done
if [ -z "$missing" ] && [ -z "$foreign" ]; then
  check ok "the release folder (three programs importing system DLLs only, README-windows.txt)"
else
  check no "the release folder: missing${missing:- nothing}, not Windows' own:${foreign:- none}"
fi

exit $failed
