#!/usr/bin/env bash
# lagfit at scale: CSV columns of exact fBm at H = 0.8 (above the normal
# limit's 5/8, so the interval's and the line check's lag sums are drawn
# from their law) and a Gaussian random walk (H = 1/2: the normal limit),
# fitted with the defaults against --resamples 10, at 10^5 and 10^6 values
# (--large adds 10^7), and at 10^6 values --orders 1,2,3,4,5,6 and
# --lags auto (on the fBm, where the whole range passes, and on the walk
# plus a trend as large as it at lag 50, where every range is checked and
# none passes at this N). Wall times of whole runs, the median of the
# rounds; on a shared machine compare the ratios, and pin the runs to two
# cores:
#
#   taskset -c 2,3 bash bench/lagfit_scale.sh [--large] [rounds]
#   LAGFIT=path/to/lagfit FBM_COLUMN=path/to/fbm_column bash bench/lagfit_scale.sh
#
# The walk comes from a Park-Miller generator and the Box-Muller transform
# written here, the fBm from tools/lagfit/study/fbm_column (seed 20261216),
# so every run times the same columns. Reading the column and forming the
# sums is the part that does not grow with the resamples.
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

sizes=(100000 1000000)
[ "$large" = 1 ] && sizes+=(10000000)
echo "lagfit --csv, $(nproc) usable cores, median of $rounds round(s):"
printf '  %-10s %-8s %12s %16s %8s\n' N series defaults "--resamples 10" ratio
for n in "${sizes[@]}"; do
  walk "$n" "$work/walk.csv"
  "$fbm" "$n" 0.8 20261216 > "$work/fbm.csv"
  for series in walk fbm; do
    defaults=() few=()
    for ((r = 1; r <= rounds; r++)); do
      defaults+=("$(seconds "$lagfit" --csv "$work/$series.csv" --column 1)")
      few+=("$(seconds "$lagfit" --csv "$work/$series.csv" --column 1 --resamples 10)")
    done
    d=$(printf '%s\n' "${defaults[@]}" | median)
    f=$(printf '%s\n' "${few[@]}" | median)
    name=$series
    [ "$series" = fbm ] && name="fBm 0.8"
    awk -v n="$n" -v s="$name" -v d="$d" -v f="$f" \
      'BEGIN { printf "  %-10d %-8s %10.2f s %14.2f s %8.2f\n", n, s, d, f, d / f }'
  done
done
"$fbm" 1000000 0.8 20261216 > "$work/fbm.csv"
for extra in "--orders 1,2,3,4,5,6" "--lags auto"; do
  times=()
  for ((r = 1; r <= rounds; r++)); do
    # shellcheck disable=SC2086
    times+=("$(seconds "$lagfit" --csv "$work/fbm.csv" --column 1 $extra)")
  done
  printf '  10^6 fBm 0.8, %-22s %8.2f s\n' "$extra" "$(printf '%s\n' "${times[@]}" | median)"
done
# The walk plus the trend i / sqrt(50): its mean square k + k^2 / 50.
walk 1000000 "$work/walk.csv"
awk '{ printf "%.6f\n", $1 + (NR - 1) / sqrt(50) }' "$work/walk.csv" > "$work/trend.csv"
times=()
for ((r = 1; r <= rounds; r++)); do
  # No range passes at this N: lagfit ends with status 2 after checking every one.
  times+=("$(seconds "$lagfit" --csv "$work/trend.csv" --column 1 --lags auto 2> /dev/null || true)")
done
printf '  10^6 walk + trend, %-17s %8.2f s\n' "--lags auto" "$(printf '%s\n' "${times[@]}" | median)"
