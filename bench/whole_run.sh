#!/usr/bin/env bash
# Whole-run timing of lagsf on a 50,000-point series, answers piped in and the
# table written, beside the same program forced onto the reference (plain
# sequential) lag-sum kernel, in one paired run.
#
#   bash bench/whole_run.sh [path/to/lagsf] [runs]
#
# Uses hyperfine when it is installed (Debian package hyperfine), otherwise a
# plain timing loop. Both runs must leave byte-identical tables; the script
# checks that first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lagsf=${1:-$here/build/default/app/lagsf}
runs=${2:-30}
if [ ! -x "$lagsf" ]; then
  cmake --preset default -S "$here" >/dev/null
  cmake --build --preset default --target lagsf -j 2 >/dev/null
fi
lagsf=$(cd "$(dirname "$lagsf")" && pwd)/$(basename "$lagsf")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A random walk of 50,000 steps, one value per line, fixed seed.
awk 'BEGIN { srand(42); x = 0; for (i = 0; i < 50000; i++) { x += rand() - 0.5; printf "%.6f\n", x } }' > series.dat
printf 'series.dat\n50000\ntable.dat\n' > answers

one_run() { rm -f table.dat; "$lagsf" < answers > /dev/null; }

# Same bits whatever the kernel.
rm -f table.dat; "$lagsf" < answers > /dev/null; mv table.dat fast.table
rm -f table.dat; LAGSF_KERNEL=reference "$lagsf" < answers > /dev/null; mv table.dat reference.table
cmp fast.table reference.table
echo "tables identical ($(wc -l < fast.table) lines); selected kernel vs reference kernel:"

if command -v hyperfine >/dev/null 2>&1; then
  # hyperfine subtracts the time the shell itself takes to start.
  hyperfine --warmup 3 --runs "$runs" --prepare 'rm -f table.dat' \
    --command-name fast "'$lagsf' < answers > /dev/null" \
    --command-name reference "LAGSF_KERNEL=reference '$lagsf' < answers > /dev/null"
else
  # The median of the runs, each timed alone with the shell's own clock
  # (removing the old table is not part of the run).
  time_runs() {
    local start end times=()
    for _ in $(seq "$runs"); do
      rm -f table.dat
      start=${EPOCHREALTIME/./}
      "$lagsf" < answers > /dev/null
      end=${EPOCHREALTIME/./}
      times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
  }
  fast=$(time_runs)
  reference=$(LAGSF_KERNEL=reference time_runs)
  echo "fast:      ${fast} us per run (median)"
  echo "reference: ${reference} us per run (median)"
  awk -v f="$fast" -v r="$reference" 'BEGIN { printf "reference / fast = %.1f\n", r / f }'
fi
