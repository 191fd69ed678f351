#!/usr/bin/env bash
# lagfit at scale: a CSV column of 10^6 values fitted with the defaults (the
# GLS estimate, its interval by test inversion over 3 x 200 simulated series,
# and the line check's 200), against the same with --resamples 10, as a
# ratio of whole-run times; with --large also the default run on 10^7 values.
# The simulation is what grows with the resamples; reading the column and
# forming the sums is the part that does not.
#
#   bash bench/lagfit_scale.sh [--large] [rounds]
#   LAGFIT=path/to/lagfit bash bench/lagfit_scale.sh
#
# The series is a Gaussian random walk from a Park-Miller generator and the
# Box-Muller transform written here, so every run times the same column.
# Each round times the two runs one after the other; the figures are medians
# over the rounds. On a shared machine take the ratio, not the seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lagfit=${LAGFIT:-$here/build/default/tools/lagfit/lagfit}
large=0
if [ "${1:-}" = "--large" ]; then
  large=1
  shift
fi
rounds=${1:-1}
[ -x "$lagfit" ] || {
  echo "no lagfit at $lagfit: build it first (cmake --build --preset default --target lagfit)" >&2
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
defaults=() few=()
for ((r = 1; r <= rounds; r++)); do
  defaults+=("$(seconds "$lagfit" --csv "$work/walk.csv" --column 1)")
  few+=("$(seconds "$lagfit" --csv "$work/walk.csv" --column 1 --resamples 10)")
done
d=$(printf '%s\n' "${defaults[@]}" | median)
f=$(printf '%s\n' "${few[@]}" | median)
echo "lagfit --csv, 10^6 values, $(nproc) cores, median of $rounds round(s):"
printf '  defaults          %8.2f s\n' "$d"
printf '  --resamples 10    %8.2f s\n' "$f"
awk -v d="$d" -v f="$f" 'BEGIN { printf "  ratio             %8.2f\n", d / f }'
if [ "$large" = 1 ]; then
  walk 10000000 "$work/walk.csv"
  printf '  10^7, defaults    %8.2f s\n' "$(seconds "$lagfit" --csv "$work/walk.csv" --column 1)"
fi
