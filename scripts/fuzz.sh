#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (FUZZ_SECONDS, 30 by default),
# FUZZ_PARALLEL of them at a time (half the processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-30}
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
if ! ls "$root"/tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then exit 0; fi
bash "$root/scripts/build.sh" fuzz

# fuzz_one <fuzzer>: runs it on its corpus and seeds; its log holds the result.
fuzz_one() {
  local fuzzer=$1 name corpus seeds log
  name=$(basename "$fuzzer")
  corpus="$root/build/fuzz/corpus/$name"
  seeds="$root/tests/fuzz/seeds/${name%_fuzz}"
  log="$root/build/fuzz/$name.log"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  (cd "$root/build/fuzz" && "$fuzzer" -max_total_time="$seconds" "${dirs[@]}" >"$log" 2>&1)
}

declare -A running=()
failed=()
# wait_one: waits for any running fuzzer and reports it.
wait_one() {
  local pid
  wait -n -p pid "${!running[@]}" && status=0 || status=$?
  local name=${running[$pid]}
  unset "running[$pid]"
  local log="$root/build/fuzz/$name.log"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$name found a fault (log: $log)" >&2
    failed+=("$name")
  else
    echo "$name: $(grep -o 'exec/s: [0-9]*' "$log" | tail -n 1), $(tail -n 1 "$log")"
  fi
}

for fuzzer in "$root"/build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  while [ "${#running[@]}" -ge "$parallel" ]; do wait_one; done
  echo "fuzzing $(basename "$fuzzer") for ${seconds}s"
  fuzz_one "$fuzzer" &
  running[$!]=$(basename "$fuzzer")
done
while [ "${#running[@]}" -gt 0 ]; do wait_one; done
[ "${#failed[@]}" -eq 0 ] || { echo "faults found by: ${failed[*]}" >&2; exit 1; }
