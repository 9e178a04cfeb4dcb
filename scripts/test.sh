#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, GL and end-to-end tests under Xvfb, the threaded tests
# under ThreadSanitizer, the tests again on the optimised code players get, then the fuzzers briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --tests
jobs=$(nproc)
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

export SDL_AUDIODRIVER=dummy
export LORVANE_UNATTENDED=1
# The leak check reads the main thread's dynamic TLS from what it saw of __tls_get_addr; with the GL
# driver loaded, a busy machine left it a bogus block there and the check crashed after the tests had
# passed ("Tracer caught signal 11"). Without following the calls the check finds the same leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp}

bash "$root/scripts/build.sh" test
cd "$root/build/test"
# The whole-program runs go last and one at a time: they measure the game's own timing and focus.
"${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e
"${xvfb[@]}" ctest --output-on-failure --timeout 300 -L e2e

# A data race passes the other builds unless it happens to crash.
bash "$root/scripts/build.sh" tsan
cd "$root/build/tsan"
"${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 300

# The optimiser may make of undefined behaviour what the debug build does not; the whole-program runs
# here start the program as the release build makes it.
bash "$root/scripts/build.sh" opt
cd "$root/build/opt"
"${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e
"${xvfb[@]}" ctest --output-on-failure --timeout 300 -L e2e

bash "$root/scripts/fuzz.sh"
