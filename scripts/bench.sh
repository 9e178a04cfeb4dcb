#!/usr/bin/env bash
# scripts/bench.sh: builds the release tree and runs the benchmarks that measure our code beside a
# peer (a reference library, the runtime, another path of our own, or a goal), printing for each row
# the ratio ours / peer: below 1 is faster than the peer. A benchmark that was not built is reported
# and skipped, and so is one that fails; the rest still run. The GL ones run under Xvfb where there
# is no display.
#   scripts/bench.sh [--no-build]      (--no-build: run what build/release already holds)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" != "--no-build" ]; then
  bash "$root/scripts/deps.sh" --bench || exit 1
  bash "$root/scripts/build.sh" release || exit 1
fi
bin="$root/build/release/bench"

rows=()     # "label<TAB>ratio" for the summary
skipped=()

# Under X: the display there is, else a server of its own for the one run.
on_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

# A benchmark binary that is there, or a note why the rows it would give are missing.
present() {
  if [ -x "$bin/$1" ]; then return 0; fi
  echo "$1: not built, skipped"
  skipped+=("$1 (not built)")
  return 1
}

# Google Benchmark's JSON output as lines of "name<TAB>real time<TAB>unit", and "name<TAB>r<TAB>ratio"
# for a benchmark that times both sides itself and gives their ratio as its counter "ratio" (JSON:
# the CSV reporter gives up on benchmarks whose counters differ).
rows_of() {
  awk '
    /^ *"name": / { sub(/^ *"name": "/, ""); sub(/",?$/, ""); name = $0 }
    /^ *"real_time": / { sub(/^ *"real_time": /, ""); sub(/,$/, ""); time = $0 }
    /^ *"time_unit": / { sub(/^ *"time_unit": "/, ""); sub(/",?$/, ""); printf "%s\t%s\t%s\n", name, time, $0 }
    /^ *"ratio": / { sub(/^ *"ratio": /, ""); sub(/,$/, ""); printf "%s\t%s\tratio\n", name, $0 }'
}

# Google Benchmark rows: runs `name` with the filter, prints its table, and for each
# "label|our row|peer row" the ratio of their real times ("label|row|ratio": the row's own ratio).
gbench() {
  local name=$1 filter=$2 gl=$3
  shift 3
  present "$name" || return
  echo "== $name"
  local json status table
  if [ "$gl" = gl ]; then
    json=$(on_display "$bin/$name" --benchmark_filter="$filter" --benchmark_format=json 2>/dev/null)
  else
    json=$("$bin/$name" --benchmark_filter="$filter" --benchmark_format=json 2>/dev/null)
  fi
  status=$?
  table=$(echo "$json" | rows_of)
  if [ $status -ne 0 ] || [ -z "$table" ]; then
    echo "$name: failed, skipped"
    skipped+=("$name (failed)")
    return
  fi
  echo "$table" | awk -F'\t' '$3 != "ratio" { printf "  %-64s %14.1f %s\n", $1, $2, $3 }
                              $3 == "ratio" { printf "  %-64s %14.3f (ratio)\n", $1, $2 }'
  local spec label ours peer ratio
  for spec in "$@"; do
    IFS='|' read -r label ours peer <<<"$spec"
    ratio=$(echo "$table" | awk -F'\t' -v a="$ours" -v b="$peer" '
      b == "ratio" && $1 == a && $3 == "ratio" { own = $2 }
      b != "ratio" && $3 != "ratio" && $1 == a { ta = $2; ua = $3 }
      b != "ratio" && $3 != "ratio" && $1 == b { tb = $2; ub = $3 }
      END {
        if (b == "ratio") { if (own == "") exit 1; printf "%.3f", own; exit 0 }
        scale["ns"] = 1; scale["us"] = 1e3; scale["ms"] = 1e6; scale["s"] = 1e9
        if (ta == "" || tb == "" || tb + 0 == 0) exit 1
        printf "%.3f", (ta * scale[ua]) / (tb * scale[ub])
      }') || ratio="n/a"
    rows+=("$label"$'\t'"$ratio")
  done
}

# Benchmarks that time our code and the peer themselves and print their ratios ("... ours / peer =
# r", "ratio ours / peer: r"): their output, and those lines for the summary.
own_ratios() {
  local name=$1
  present "$name" || return
  echo "== $name"
  local out status
  out=$("$bin/$name" 2>&1)
  status=$?
  echo "$out" | sed 's/^/  /'
  if [ $status -ne 0 ]; then
    echo "$name: failed, skipped"
    skipped+=("$name (failed)")
    return
  fi
  local line found=0
  while IFS= read -r line; do
    rows+=("$name: $(echo "$line" | sed -E 's/^ *//; s/ *[:=] *([0-9.]+).*$//')"$'\t'"$(echo "$line" | sed -E 's/.*[:=] *([0-9.]+).*$/\1/')")
    found=1
  done < <(echo "$out" | grep -E '/.*[:=] *[0-9]+(\.[0-9]+)?( |$)')
  [ $found = 1 ] || rows+=("$name: no ratio printed (no peer at build time?)"$'\t'"n/a")
}

own_ratios mp3_bench
own_ratios jpeg_bench
own_ratios png_bench
own_ratios mus_s3m_bench
gbench mem_bench . nogl \
  "tracked memory / runtime malloc, 64|BM_TrackedMalloc/64|BM_RuntimeMalloc/64" \
  "tracked memory / runtime malloc, 512|BM_TrackedMalloc/512|BM_RuntimeMalloc/512"
gbench dsp_out_bench 'BM_blit_(8|16)_to_32$' nogl \
  "screen output: 16 -> 32 bits / 8 -> 32 bits|BM_blit_16_to_32|BM_blit_8_to_32"
gbench sprite_bench . gl \
  "sprite lists / immediate mode, 10 sprites|BM_SpriteLists/10|BM_ImmediateMode/10" \
  "sprite lists / immediate mode, 100 sprites|BM_SpriteLists/100|BM_ImmediateMode/100" \
  "sprite lists / immediate mode, 1000 sprites|BM_SpriteLists/1000|BM_ImmediateMode/1000" \
  "sprite lists / immediate mode, 10000 sprites|BM_SpriteLists/10000|BM_ImmediateMode/10000" \
  "sprite lists / immediate mode, frames in turn, 100 sprites|BM_ListsAgainstImmediate/100/1|ratio" \
  "sprite lists / immediate mode, frames in turn, 10000 sprites|BM_ListsAgainstImmediate/10000/1|ratio" \
  "sprite lists / immediate mode, frames in turn, 1000 sprites of two bitmaps|BM_ListsAgainstImmediate/1000/2|ratio"

# The start-up has a goal rather than a peer: the median of its starts against 300 ms.
if present startup_bench; then
  echo "== startup_bench"
  out=$(on_display "$bin/startup_bench" --benchmark_format=json 2>/dev/null | rows_of)
  median=$(echo "$out" | awk -F'\t' '$1 ~ /_median$/ { printf "%.1f", $2 }')
  if [ -n "$median" ]; then
    echo "  start-up to the first frame, median of 10 starts: $median ms"
    rows+=("start-up to the first frame, $median ms / goal 300 ms"$'\t'"$(awk -v m="$median" 'BEGIN { printf "%.3f", m / 300 }')")
  else
    echo "startup_bench: failed, skipped"
    skipped+=("startup_bench (failed)")
  fi
fi

echo
echo "Ratios, ours / peer (below 1: ours is faster):"
for row in "${rows[@]}"; do
  printf "  %-80s %s\n" "${row%%$'\t'*}" "${row#*$'\t'}"
done
for s in "${skipped[@]}"; do echo "  skipped: $s"; done
exit 0
