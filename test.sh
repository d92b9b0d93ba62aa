#!/usr/bin/env bash
# Set-up, build and the whole test suite, and the Debian package checked;
# then the threaded tests again under ThreadSanitizer, the whole suite under
# ASan and UBSan, short fuzz runs, and the Windows build with its tests under
# Wine.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
# Each stage says when it starts, with the minutes spent so far.
stage() { echo "test.sh: $1 (after $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
stage "set-up"
./scripts/setup.sh
./scripts/setup-tests.sh
jobs=$(nproc)

stage "Release build and tests"
# ./run.sh configures the same folder without the tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# The Debian package, made from the Release build above (nothing is built
# again): lintian finds no error, and its programs run from a scratch root.
./scripts/check-deb.sh build

stage "ThreadSanitizer"
# Only the threaded tests' programs (and the programs they start) are built.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target threaded-tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 -L threaded

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_SANITIZE=address >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" UBSAN_OPTIONS="halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900

stage "fuzzing"
# A short, repeatable run of each fuzz harness (fixed seed and run count).
./fuzz/run.sh --runs 100000

stage "Windows build and Wine tests"
# The Windows programs and tests, cross-built with mingw-w64 and run under
# Wine against the simulated bus (the simulator from the build above).
./scripts/windows-tests.sh build build-win
stage "all passed"
