#!/usr/bin/env bash
# lagfit at scale: a CSV column of 10^6 values fitted with the defaults (the
# GLS estimate, its interval by test inversion and the line check's 200
# curves), against the same with --resamples 10, as a ratio of whole-run
# times, on two series:
#   * a Gaussian random walk (H = 1/2), which the normal limit of the mean
#     squares serves: no series is simulated at this length;
#   * exact fBm at H = 0.8, above 5/8, where the interval's 3 x 200 series
#     are simulated (and so are the line check's, when its fitted H is
#     above 5/8 too).
# With --large also the default run on 10^7 values of the walk. Reading the
# column and forming the sums is the part that does not grow with the
# resamples.
#
#   bash bench/lagfit_scale.sh [--large] [rounds]
#   LAGFIT=path/to/lagfit FBM_COLUMN=path/to/fbm_column bash bench/lagfit_scale.sh
#
# The walk comes from a Park-Miller generator and the Box-Muller transform
# written here, the fBm from tools/lagfit/study/fbm_column (seed 20261216), so every run
# times the same columns. Each round times the runs of a series one after
# the other; the figures are medians over the rounds. On a shared machine
# take the ratio, not the seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lagfit=${LAGFIT:-$here/build/default/tools/lagfit/lagfit}
fbm=${FBM_COLUMN:-$here/build/default/tools/lagfit/study/fbm_column}
large=0
if [ "${1:-}" = "--large" ]; then
  large=1
  shift
fi
rounds=${1:-1}
[ -x "$lagfit" ] && [ -x "$fbm" ] || {
  echo "no lagfit at $lagfit or fbm_column at $fbm: build them first" \
    "(cmake --build --preset default --target lagfit fbm_column)" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

walk() {  # walk N FILE
  awk -v n="$1" 'BEGIN {
    m = 2147483647; x = 20261216; s = 0; twopi = 6.283185307179586
    for (i = 0; i < n; i += 2) {
      x = (16807 * x) % m; u = x / m
      x = (16807 * x) % m; v = x / m
      r = sqrt(-2 * log(u))
      s += r * cos(twopi * v); printf "%.6f\n", s
      if (i + 1 < n) { s += r * sin(twopi * v); printf "%.6f\n", s }
    }
  }' > "$2"
}

seconds() {  # seconds COMMAND...: wall time of one run, output discarded
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

walk 1000000 "$work/walk.csv"
"$fbm" 1000000 0.8 20261216 > "$work/fbm.csv"
echo "lagfit --csv, 10^6 values, $(nproc) cores, median of $rounds round(s):"
for series in walk fbm; do
  defaults=() few=()
  for ((r = 1; r <= rounds; r++)); do
    defaults+=("$(seconds "$lagfit" --csv "$work/$series.csv" --column 1)")
    few+=("$(seconds "$lagfit" --csv "$work/$series.csv" --column 1 --resamples 10)")
  done
  d=$(printf '%s\n' "${defaults[@]}" | median)
  f=$(printf '%s\n' "${few[@]}" | median)
  [ "$series" = walk ] && echo "  random walk (H = 1/2, the normal limit):"
  [ "$series" = fbm ] && echo "  fBm, H = 0.8 (simulated):"
  printf '    defaults          %8.2f s\n' "$d"
  printf '    --resamples 10    %8.2f s\n' "$f"
  awk -v d="$d" -v f="$f" 'BEGIN { printf "    ratio             %8.2f\n", d / f }'
done
if [ "$large" = 1 ]; then
  walk 10000000 "$work/walk.csv"
  printf '  10^7, walk, defaults %8.2f s\n' "$(seconds "$lagfit" --csv "$work/walk.csv" --column 1)"
fi
