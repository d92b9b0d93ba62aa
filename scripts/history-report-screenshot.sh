#!/usr/bin/env bash
# The picture of velt-flash's printable history page in the README
# (docs/history-report.png): three runs of a day in the field written as
# history records, the page made by `velt-flash history --html`, rendered by
# headless Chromium (Debian package chromium) in a profile of its own.
# Usage: scripts/history-report-screenshot.sh [BUILD-DIR]  (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sha=d37fd04152b6705733018a20d7d49140eb24962a573364f955c7f6434525dc66
image='"image":{"file":"station-1.02.img","built_in":false,"sha256":"'$sha'","header_version":"1.02","build_date":"2026-12-16T00:00:00Z","firmware_version":"1.02","lines":1568}'
adapter='"adapter":{"by_id":"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5XYZ-if00-port0","serial":"A10K5XYZ","description":"FT232R USB UART (FTDI)"}'
card() {  # address before after result lines failed-stage seconds
  printf '{"address":%s,"type":"VELT-1","version_before":"%s","version_after":"%s","result":"%s","lines_written":%s,"lines_total":1568,"failed_stage":"%s","seconds":%s}' "$@"
}
run() {  # start end ending cards
  printf '{"format":1,"start":"%s","end":"%s","program":"velt-flash","program_version":"0.1","computer":"service-laptop","port":"/dev/ttyUSB0",%s,%s,"ending":"%s","cards":[%s]}\n' \
    "$1" "$2" "$adapter" "$image" "$3" "$4"
}
{
  run 2027-01-04T08:12:03Z 2027-01-04T08:14:40Z completed \
    "$(card 0 1.01 1.02 updated 1568 '' 78.4),$(card 1 1.01 1.02 updated 1568 '' 77.9)"
  run 2027-01-04T10:40:19Z 2027-01-04T10:41:02Z interrupted \
    "$(card 2 1.00 1.02 updated 1568 '' 38.1),$(card 3 1.00 '' 'no firmware' 451 '' 4.6),$(card 5 1.00 '' 'not started' 0 '' 0)"
  run 2027-01-04T13:05:51Z 2027-01-04T13:06:30Z completed \
    "$(card 3 '' 1.02 updated 1568 '' 36.7),$(card 6 1.01 '' failed 0 'Memory clearing' 2.1)"
} >"$work/history.jsonl"
VELT_HISTORY="$work/history.jsonl" "$build/velt-flash" history --html "$work/report.html"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" --hide-scrollbars --window-size=1100,1000 \
  --screenshot="$PWD/docs/history-report.png" "file://$work/report.html"
echo "docs/history-report.png"
