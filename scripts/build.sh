#!/usr/bin/env bash
# scripts/build.sh release|test|opt|tsan|fuzz: configures and builds one of the project's build folders.
#   release -> build/release (optimised, the game and its working folder)
#   test    -> build/test    (debug, AddressSanitizer + UndefinedBehaviorSanitizer, tests and benchmarks)
#   opt     -> build/opt     (optimised as release, with the tests: the code players get, tested)
#   tsan    -> build/tsan    (ThreadSanitizer, the threaded tests only)
#   fuzz    -> build/fuzz    (clang, libFuzzer targets, optimised)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${LORVANE_JOBS:-$(nproc)}
target=()

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_TESTS=OFF -DLORVANE_BENCH=ON) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DLORVANE_SANITIZE=ON -DLORVANE_TESTS=ON -DLORVANE_BENCH=ON) ;;
  opt)     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_TESTS=ON -DLORVANE_BENCH=OFF) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=Debug -DLORVANE_TSAN=ON -DLORVANE_TESTS=ON -DLORVANE_BENCH=OFF)
           target=(--target lorvane_threaded_tests) ;;
  fuzz)    args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORVANE_SANITIZE=ON -DLORVANE_TESTS=OFF -DLORVANE_BENCH=OFF
                 -DLORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 release|test|opt|tsan|fuzz" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$root/build/$kind" "${args[@]}" >/dev/null
cmake --build "$root/build/$kind" -j "$jobs" "${target[@]}"
