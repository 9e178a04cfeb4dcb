#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, GL and end-to-end tests under Xvfb, then the fuzzers briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --tests
bash "$root/scripts/build.sh" test

export SDL_AUDIODRIVER=dummy
export LORVANE_UNATTENDED=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
cd "$root/build/test"
# The whole-program runs go last and one at a time: they measure the game's own timing and focus.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300 -LE e2e
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -L e2e

bash "$root/scripts/fuzz.sh"
