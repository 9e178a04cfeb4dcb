#!/usr/bin/env bash
# scripts/stress.sh [-n RUNS] [-c WORKERS] [test|opt]: builds one test tree, then runs its tests RUNS times
# in a row (20 by default; unit and GL tests, then the whole-program runs one at a time, as the test
# command does) while WORKERS busy loops (`stress -c`, one per processor by default) hold the machine.
# Each run's result and the load averages seen during it are printed; the first failing run (a test
# failed, or a file a test made was left in the run's temporary folder) stops the rounds with its
# output. Logs are in build/stress/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=20
workers=$(nproc)
while getopts "n:c:" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    c) workers=$OPTARG ;;
    *) echo "usage: $0 [-n runs] [-c workers] [test|opt]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
kind=${1:-test}
case "$kind" in
  test | opt) ;;
  *) echo "usage: $0 [-n runs] [-c workers] [test|opt]" >&2; exit 2 ;;
esac
jobs=${LORVANE_JOBS:-$(nproc)}
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")

bash "$root/scripts/deps.sh" --tests
export SDL_AUDIODRIVER=dummy
export LORVANE_UNATTENDED=1
# The leak check reads the main thread's dynamic TLS from what it saw of __tls_get_addr; with the GL
# driver loaded, a busy machine left it a bogus block there and the check crashed after the tests had
# passed ("Tracer caught signal 11"). Without following the calls the check finds the same leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}

logs="$root/build/stress"
mkdir -p "$logs"
rm -rf "$logs"/run-*.log "$logs"/load-*.txt "$logs"/tmp-*
# Built before the load starts: the rounds measure the tests, not the compiler.
bash "$root/scripts/build.sh" "$kind" >"$logs/build.log" 2>&1 || { cat "$logs/build.log" >&2; exit 1; }

load_pid=""
sampler_pid=""
finish() {
  if [ -n "$sampler_pid" ]; then kill "$sampler_pid" 2>/dev/null || true; fi
  # stress leads a process group of its workers; ending the group ends them all.
  if [ -n "$load_pid" ]; then
    kill -- "-$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM
if [ "$workers" -gt 0 ]; then
  set -m
  stress -q -c "$workers" &
  load_pid=$!
  set +m
fi

# The one-minute load average every five seconds, into the run's file.
sample_load() {
  while :; do
    cut -d' ' -f1 /proc/loadavg >>"$1"
    sleep 5
  done
}

cd "$root/build/$kind"
echo "$runs runs of build/$kind at commit $(git -C "$root" rev-parse --short HEAD) under stress -c $workers; $(nproc) processors"
for ((run = 1; run <= runs; ++run)); do
  log="$logs/run-$run.log"
  samples="$logs/load-$run.txt"
  : >"$samples"
  sample_load "$samples" &
  sampler_pid=$!
  start=$(date +%s)
  before=$(cut -d' ' -f1-3 /proc/loadavg)
  status=0
  # A temporary folder of the run's own: whatever a passing run leaves there, a test did not clean up.
  scratch="$logs/tmp-$run"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  {
    TMPDIR=$scratch "${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 300 -LE e2e &&
      TMPDIR=$scratch "${xvfb[@]}" ctest --output-on-failure --timeout 300 -L e2e
  } >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ -n "$(ls -A "$scratch")" ]; then
    { echo "left behind in $scratch:"; find "$scratch" | head -n 50; } >>"$log"
    status=99
  fi
  [ "$status" -eq 0 ] && rm -rf "$scratch"
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  sampler_pid=""
  after=$(cut -d' ' -f1-3 /proc/loadavg)
  range=$(sort -n "$samples" | awk 'NR == 1 {low = $1} {high = $1; sum += $1} END {if (NR) printf "%s-%s mean %.1f", low, high, sum / NR}')
  result=passed
  [ "$status" -eq 0 ] || result="FAILED (status $status)"
  echo "run $run: $result in $(($(date +%s) - start)) s; load at start $before, at end $after, 1-min during $range"
  if [ "$status" -ne 0 ]; then
    # Everything but the passing tests' lines: the failures' own output and the summary.
    echo "--- run $run ($log) ---" >&2
    grep -v -E "^ +Start +[0-9]+: |Test +#[0-9]+: .* +Passed +[0-9.]+ sec$" "$log" >&2 || true
    exit 1
  fi
done
echo "all $runs runs passed"
