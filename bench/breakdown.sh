#!/usr/bin/env bash
# Where the time of one whole lagsf run goes, part by part, each part beside
# its floor (the same work done alone, with nothing around it).
#
#   bash bench/breakdown.sh [build folder] [runs]     (default build/default, 30)
#
# The parts of a run: start-up to the first prompt, reading and converting
# the series, the lag sums, the table, and the end of the process. It shows:
#
#  1. Whole runs (hyperfine -N, medians): a static empty program (the floor of
#     start-up and exit); lagsf up to its second prompt and a report (a missing
#     series file: start-up, dialogue, exit); 1,001 points (all fixed cost);
#     50,000 points, table to NUL and to a file.
#  2. Counts that do not depend on the machine's load: page faults
#     (perf stat, or /usr/bin/time), system calls and writes (strace -f -c).
#  3. Instructions per part of a 50,000-point run (callgrind; valgrind has no
#     AVX-512, so the run is forced onto the AVX2 kernel): start-up and exit,
#     reading and converting (loadSeries), the lag sums on the main thread
#     (computeLagSums) and on the worker that forms them while reading, the
#     table (writeLogLogTable).
#  4. The floors of the parts alone (Google Benchmark, CPU time): the reading
#     loop, the conversion alone, the kernel alone (lag_sums_bench), the table
#     formatted to memory, the table written by record, by block or at once,
#     page faults one by one or in bulk, a thread start.
#
# Every tool is optional: a part whose tool is missing says so and is passed
# over. On a busy machine the counts (2, 3) hold; the times (1, 4) wander.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/default}
runs=${2:-30}
build=$(cd "$build" && pwd)
lagsf=$build/app/lagsf
for target in lagsf run_parts_bench lag_sums_bench; do
  cmake --build "$build" --target "$target" -j 2 >/dev/null || {
    echo "cannot build $target in $build" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk 'BEGIN { srand(42); x = 0; for (i = 0; i < 50000; i++) { x += rand() - 0.5; printf "%.6f\n", x } }' > series.dat
printf 'missing.dat\n100\n' > answers.start
printf 'series.dat\n1001\nNUL\n' > answers.1001
printf 'series.dat\n50000\nNUL\n' > answers.50000
printf 'series.dat\n50000\ntable.dat\n' > answers.file
printf 'int main() { return 0; }\n' > empty.c
cc -O2 -static-pie -o empty empty.c 2>/dev/null || cc -O2 -static -o empty empty.c 2>/dev/null
cc -O2 -o empty-dynamic empty.c 2>/dev/null
export LAG_DISABLE_STACK_TRACE=yes

have() { command -v "$1" >/dev/null 2>&1; }
section() { printf '\n== %s\n' "$1"; }

# ---------------------------------------------------------------- 1. whole runs
section "1. whole runs (median ms)"
if have hyperfine; then
  run() { # label answers program [prepare]
    local label=$1 answers=$2 program=$3 prepare=${4:-}
    # -i: the start-up run ends with a report and a non-zero status on purpose.
    local args=(-N -i --warmup 3 --runs "$runs" --export-csv t.csv)
    [ -n "$prepare" ] && args+=(--prepare "$prepare")
    LAG_READ=$answers hyperfine "${args[@]}" "$program" >/dev/null 2>&1
    printf '  %-52s %8s\n' "$label" "$(awk -F, 'NR == 2 { printf "%.3f", $4 * 1000 }' t.csv)"
  }
  [ -x empty ] && run "static empty program (floor of start-up and exit)" - ./empty
  [ -x empty-dynamic ] && run "dynamically linked empty program" - ./empty-dynamic
  run "lagsf: start-up, two prompts, report 29, exit" answers.start "$lagsf"
  run "lagsf: 1,001 points, table to NUL" answers.1001 "$lagsf"
  run "lagsf: 50,000 points, table to NUL" answers.50000 "$lagsf"
  run "lagsf: 50,000 points, table to a file" answers.file "$lagsf" "rm -f table.dat"
else
  echo "  hyperfine is not installed: passed over"
fi

# ---------------------------------------------------------------- 2. counts
section "2. page faults, system calls and writes per run"
faults() { # answers
  if perf stat -x, -e page-faults true >/dev/null 2>&1; then
    LAG_READ=$1 perf stat -x, -e page-faults "$lagsf" 2>&1 >/dev/null | awk -F, '/page-faults/ { print $1 }'
  elif [ -x /usr/bin/time ]; then
    LAG_READ=$1 /usr/bin/time -f '%R' "$lagsf" 2>&1 >/dev/null | tail -1
  else
    echo "?"
  fi
}
calls() { # answers -> "total writes"
  if have strace; then
    LAG_READ=$1 strace -f -c -o strace.txt "$lagsf" >/dev/null 2>&1
    # Columns: % time, seconds, usecs/call, calls, [errors,] name.
    awk '$NF == "total" { total = $4 } $NF == "write" { writes = $4 } END { printf "%s %s", total, writes + 0 }' strace.txt
  else
    echo "? ?"
  fi
}
printf '  %-40s %12s %14s %8s\n' "run" "page faults" "system calls" "writes"
for case in start:answers.start 1001:answers.1001 50000:answers.50000; do
  label=${case%%:*}
  answers=${case#*:}
  rm -f table.dat
  read -r total writes <<< "$(calls "$answers")"
  printf '  %-40s %12s %14s %8s\n' "$label" "$(faults "$answers")" "$total" "$writes"
done
[ -x empty ] && printf '  %-40s %12s\n' "static empty program" \
  "$(perf stat -x, -e page-faults ./empty 2>&1 | awk -F, '/page-faults/ { print $1 }')"

# ---------------------------------------------------------------- 3. instructions
section "3. instructions per part, 50,000 points (callgrind, AVX2 kernel)"
if have valgrind && have callgrind_annotate; then
  LAG_READ=answers.50000 LAGSF_KERNEL=avx2 valgrind --tool=callgrind --callgrind-out-file=cg.out \
    "$lagsf" >/dev/null 2>/dev/null
  callgrind_annotate --inclusive=yes --threshold=100 cg.out 2>/dev/null > cg.txt
  inclusive() { # function name as callgrind_annotate prints it
    awk -v f="$1" 'index($0, f) { gsub(",", "", $1); print $1; exit }' cg.txt
  }
  total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' cg.txt)
  below=$(inclusive "???:(below main) [")
  main=$(inclusive "???:main [")
  load=$(inclusive "lagsf::loadSeries(int)")
  sums=$(inclusive "lagsf::computeLagSums(int)")
  worker=$(inclusive "lagsf::LagSumStream::stream()")
  table=$(inclusive "lagsf::writeLogLogTable()")
  driver=$(inclusive "lagsf::runAnalysis()")
  share() { awk -v a="${1:-0}" -v t="$total" 'BEGIN { printf "%13.1f M %5.1f %%", a / 1e6, 100 * a / t }'; }
  printf '  %-52s %s\n' "all threads" "$(share "$total")"
  printf '  %-52s %s\n' "start-up and exit (main thread, outside main)" "$(share $((below - main)))"
  printf '  %-52s %s\n' "dialogue and connections (runAnalysis, the rest)" \
    "$(share $((driver - load - sums - table)))"
  printf '  %-52s %s\n' "reading and converting (loadSeries)" "$(share "$load")"
  printf '  %-52s %s\n' "lag sums, main thread (computeLagSums)" "$(share "$sums")"
  printf '  %-52s %s\n' "lag sums, worker while reading (LagSumStream)" "$(share "$worker")"
  printf '  %-52s %s\n' "table (writeLogLogTable)" "$(share "$table")"
else
  echo "  valgrind is not installed: passed over"
fi

# ---------------------------------------------------------------- 4. floors
section "4. floors of the parts alone (Google Benchmark, CPU time)"
"$build/bench/run_parts_bench" --benchmark_min_time=0.2 2>/dev/null |
  awk '/^(readSeries|convertValues|formatTable|writeTable|touchPages|threadStart)/ { printf "  %-40s %10s %s\n", $1, $4, $5 }'
"$build/bench/lag_sums_bench" --benchmark_filter='50000' --benchmark_min_time=0.2 2>/dev/null |
  awk '/^lagSums/ { printf "  %-40s %10s %s   %s\n", $1, $4, $5, $NF }'
