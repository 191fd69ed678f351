#!/usr/bin/env bash
# Whole-run timings of lagsf as users time it: the answers from LAG_READ, the
# table to NUL, the process started without a shell. It prints one table of
# medians and ratios:
#
#   - 50,000 points with the selected kernel against the same program forced
#     onto the reference kernel (LAGSF_KERNEL=reference): how many times faster
#     the whole run is;
#   - 1,001, 5,000 and 20,000 points, where the fixed cost of a run shows, each
#     against the same size run by a baseline build when one is given;
#   - a static empty program, the floor of starting and ending any process.
#
#   bash bench/whole_run.sh [path/to/lagsf] [runs]
#   BASELINE=path/to/lagsf bash bench/whole_run.sh        # compare with that build
#   BASELINE_REV=<commit> bash bench/whole_run.sh         # build that commit's lagsf and compare
#
# Before timing, every configuration writes a real table, and all of them
# (selected kernel, reference kernel, baseline) must be byte-identical.
#
# Timing: hyperfine -N (Debian package hyperfine) when installed: the
# configurations take turns in five rounds, each a short hyperfine call with
# warm-up runs, and a configuration's figure is the median of its round
# medians; ratios are ratios of those. Without hyperfine, a plain loop times
# the configurations in turn, round after round (each run alone with the
# shell's clock), and takes medians (WHOLE_RUN_TIMER=loop asks for this loop
# even with hyperfine). On a busy machine, take the ratios rather than the
# milliseconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lagsf=${1:-$here/build/default/app/lagsf}
runs=${2:-40}
if [ ! -x "$lagsf" ]; then
  cmake --preset default -S "$here" >/dev/null
  cmake --build --preset default --target lagsf -j 2 >/dev/null
fi
lagsf=$(cd "$(dirname "$lagsf")" && pwd)/$(basename "$lagsf")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

baseline=${BASELINE:-}
if [ -z "$baseline" ] && [ -n "${BASELINE_REV:-}" ]; then
  echo "building lagsf of $BASELINE_REV as the baseline ..."
  mkdir base
  git -C "$here" archive "$BASELINE_REV" | tar -x -C base
  cmake -S base -B base/build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
    -DLAGSF_BUILD_TESTS=OFF -DLAGSF_BUILD_BENCH=OFF -DLAGSF_BUILD_TOOLS=OFF >/dev/null
  cmake --build base/build --target lagsf -j 2 >/dev/null
  baseline=$work/base/build/app/lagsf
fi

# A random walk of 50,000 steps, one value per line, fixed seed; the smaller
# series are its first lines.
awk 'BEGIN { srand(42); x = 0; for (i = 0; i < 50000; i++) { x += rand() - 0.5; printf "%.6f\n", x } }' > series.dat
sizes=(1001 5000 20000 50000)
for n in "${sizes[@]}"; do
  printf 'series.dat\n%s\nNUL\n' "$n" > "answers.$n"
  printf 'series.dat\n%s\ntable.%s\n' "$n" "$n" > "tofile.$n"
done

# The floor of any process: start and end a static program that does nothing.
printf 'int main() { return 0; }\n' > empty.c
floor=""
if cc -O2 -static-pie -o empty empty.c 2>/dev/null || cc -O2 -static -o empty empty.c 2>/dev/null; then
  floor=$work/empty
fi

# Same table bytes from every kernel and build, at every size.
check() { # program label [VAR=value]
  local program=$1 label=$2
  shift 2
  for n in "${sizes[@]}"; do
    rm -f "table.$n"
    env "$@" LAG_READ="tofile.$n" "$program" > /dev/null
    mv "table.$n" "$label.$n"
  done
}
check "$lagsf" selected
check "$lagsf" reference LAGSF_KERNEL=reference
[ -n "$baseline" ] && check "$baseline" baseline
for n in "${sizes[@]}"; do
  cmp "selected.$n" "reference.$n"
  [ -n "$baseline" ] && cmp "selected.$n" "baseline.$n"
done
echo "tables identical at ${sizes[*]} points (selected kernel, reference kernel${baseline:+, baseline})"

# Each configuration: name, environment (VAR=value ...), program.
configs=()
add() { configs+=("$*"); }
add "ref.50000 LAG_READ=answers.50000 LAGSF_KERNEL=reference $lagsf"
for n in "${sizes[@]}"; do
  add "new.$n LAG_READ=answers.$n $lagsf"
  [ -n "$baseline" ] && add "base.$n LAG_READ=answers.$n $baseline"
done
[ -n "$floor" ] && add "floor - $floor"

declare -A median
median_of() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] }'; }
if [ "${WHOLE_RUN_TIMER:-}" != loop ] && command -v hyperfine >/dev/null 2>&1; then
  # The configurations take turns, round after round, so that a stretch of
  # load on a shared machine falls on all of them alike; a configuration's
  # figure is the median of its round medians.
  rounds=5
  per_round=$(( runs / rounds < 3 ? 3 : runs / rounds ))
  timer="hyperfine -N, $rounds rounds of $per_round runs each after warm-up, median of the round medians"
  declare -A rounds_of
  for _ in $(seq "$rounds"); do
    for config in "${configs[@]}"; do
      read -r name rest <<< "$config"
      program=${rest##* }
      vars=${rest% *}
      [ "$vars" = "-" ] && vars=""
      count=$per_round
      [ "$name" = ref.50000 ] && count=2
      # shellcheck disable=SC2086
      env $vars hyperfine -N --warmup 2 --runs "$count" --export-csv "$name.csv" "$program" > /dev/null 2>&1
      # command,mean,stddev,median,user,system,min,max (seconds)
      rounds_of[$name]="${rounds_of[$name]:-} $(awk -F, 'NR == 2 { printf "%.6f", $4 * 1000 }' "$name.csv")"
    done
  done
  for name in "${!rounds_of[@]}"; do
    median[$name]=$(median_of <<< "${rounds_of[$name]}")
  done
else
  timer="median of $runs runs each, configurations in turn"
  declare -A times
  for round in $(seq "$runs"); do
    for config in "${configs[@]}"; do
      read -r name rest <<< "$config"
      program=${rest##* }
      vars=${rest% *}
      [ "$vars" = "-" ] && vars=""
      # The reference kernel takes some 200 ms a run: ten runs are enough.
      [ "$name" = ref.50000 ] && [ "$round" -gt 10 ] && continue
      start=${EPOCHREALTIME/./}
      # shellcheck disable=SC2086
      env $vars "$program" > /dev/null 2>&1 || true
      end=${EPOCHREALTIME/./}
      times[$name]="${times[$name]:-} $(( end - start ))e-3"
    done
  done
  for name in "${!times[@]}"; do
    median[$name]=$(median_of <<< "${times[$name]}")
  done
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
points() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<< "$1"; }
echo
echo "lagsf whole run: answers from LAG_READ, table to NUL ($timer)"
printf '%-34s %10s   %s\n' "run" "median ms" "ratio"
printf '%-34s %10s\n' "50,000 points, reference kernel" "${median[ref.50000]}"
for n in 50000 20000 5000 1001; do
  note=""
  if [ "$n" = 50000 ]; then
    note="reference / this = $(ratio "${median[ref.50000]}" "${median[new.$n]}")"
  fi
  if [ -n "$baseline" ]; then
    note="${note:+$note; }this / baseline = $(ratio "${median[new.$n]}" "${median[base.$n]}")"
  fi
  printf '%-34s %10s   %s\n' "$(points "$n") points" "${median[new.$n]}" "$note"
done
if [ -n "$baseline" ]; then
  for n in 50000 20000 5000 1001; do
    printf '%-34s %10s\n' "baseline, $(points "$n") points" "${median[base.$n]}"
  done
fi
if [ -n "$floor" ]; then
  printf '%-34s %10s   %s\n' "static empty program (floor)" "${median[floor]}" \
    "1,001 points / floor = $(ratio "${median[new.1001]}" "${median[floor]}")"
fi
