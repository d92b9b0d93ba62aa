#!/usr/bin/env bash
# Set-up of what the program needs, Release build of the programs, then the
# window. Without a port (no C= argument) it runs on the simulated demo bus:
# our base card at 0 (stored events, v1.01), our cards at 1 and 2, a card of
# another type at 4, a card stuck in its boot loader at 7, paced like the real
# line; closing the window stops the simulator. With C=PORT (C=/dev/ttyUSB0,
# C=n) the window opens on that port and no simulator is started. Extra
# arguments go to the program (P=FILE for an image file).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target FlashVelt1PE velt-bus-sim

for arg in "$@"; do
  case "$arg" in
    C=*) exec ./build/FlashVelt1PE "$@" ;;
  esac
done

link=/tmp/velt-bus
./build/velt-bus-sim --demo --link "$link" --report /tmp/velt-bus-report.json &
sim=$!
trap 'kill -TERM $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
./build/FlashVelt1PE "C=$link" "$@"
