#!/usr/bin/env bash
# What the programs need to build and run (./run.sh): the compiler and build
# tools, Qt 6, the fonts of the window, the command lines' header-only
# libraries, and help2man for the command-line tools' man pages (a package
# is never made without them). The tests' own tools come from
# scripts/setup-tests.sh.
set -euo pipefail
"$(dirname "$0")/install-missing.sh" \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-liberation2 \
  libcli11-dev nlohmann-json3-dev help2man
