#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, 30 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
if ! ls "$root"/tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then exit 0; fi
bash "$root/scripts/build.sh" fuzz
for fuzzer in "$root"/build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$root/build/fuzz/corpus/$name"
  seeds="$root/tests/fuzz/seeds/${name%_fuzz}"
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  log="$root/build/fuzz/$name.log"
  echo "fuzzing $name for ${seconds}s"
  if ! (cd "$root/build/fuzz" && "$fuzzer" -max_total_time="$seconds" "${dirs[@]}" >"$log" 2>&1); then
    tail -n 40 "$log" >&2
    echo "$name found a fault (log: $log)" >&2
    exit 1
  fi
  tail -n 1 "$log"
done
