#!/usr/bin/env bash
# Builds the fuzz harnesses with clang (libFuzzer, ASan, UBSan) and runs each
# on a copy of its seed corpus, for a bounded time or a fixed number of runs:
#   fuzz/run.sh [SECONDS]      exploring, e.g. fuzz/run.sh 600
#   fuzz/run.sh --runs N       repeatable (fixed seed), as ./test.sh runs it
# A crash leaves its input in build-fuzz/crashes/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-max_total_time="${1:-60}")
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="${2:?--runs needs a number}" -seed=1)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVELT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_image fuzz_intel_hex fuzz_receive
mkdir -p build-fuzz/crashes
for target in image intel_hex receive; do
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  echo "fuzz_$target: ${limit[*]}"
  UBSAN_OPTIONS=halt_on_error=1 ./build-fuzz/fuzz/fuzz_$target "$work" "fuzz/corpus/$target" \
    "${limit[@]}" -artifact_prefix=build-fuzz/crashes/$target- -print_final_stats=0 2>&1 |
    grep -E '^(Done|==|SUMMARY|artifact)' || true
  if ls build-fuzz/crashes/$target-* >/dev/null 2>&1; then
    echo "fuzz_$target found a failing input: $(ls build-fuzz/crashes/$target-*)"
    exit 1
  fi
done
