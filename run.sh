#!/usr/bin/env bash
# Set-up, Release build, then the program against the simulated demo bus:
# our base card at 0 (stored events, v1.01), our cards at 1 and 2, a card of
# another type at 4, a card stuck in its boot loader at 7, paced like the real
# line. Closing the window stops the simulator. Extra arguments go to the
# program (P=FILE for an image file; C=PORT for another port).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

link=/tmp/velt-bus
./build/velt-bus-sim --demo --link "$link" --report /tmp/velt-bus-report.json &
sim=$!
trap 'kill -TERM $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
./build/FlashVelt1PE "C=$link" "$@"
