#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan and UBSan (preset `fuzz`),
# replays each seed corpus, then fuzzes the targets for SECONDS in all
# (default 60), shared out: 3/10 to list input (the widest input space), 1/4
# to the whole program (a process per input, so few inputs a second), 3/20
# to lagfit's CSV column reader, 1/10 each to lagfit's table reader and to
# its command line's whole numbers (a differential target), the rest to the
# list output round trip (fast, and a small space). Fails on any crash,
# sanitizer report or failed check. New inputs go to scratch folders, never
# into the committed corpora; a crashing input is left in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/ensure-packages.sh
cmake --preset fuzz >/dev/null
# program_fuzz runs the lagsf of the same build, which it depends on.
cmake --build --preset fuzz -j2 --target list_input_fuzz round_trip_fuzz program_fuzz \
  csv_column_fuzz table_reader_fuzz options_fuzz

list_seconds=$((seconds * 3 / 10))
program_seconds=$((seconds / 4))
csv_seconds=$((seconds * 3 / 20))
table_seconds=$((seconds / 10))
options_seconds=$((seconds / 10))
round_trip_seconds=$((seconds - list_seconds - program_seconds - csv_seconds - table_seconds -
  options_seconds))
# libFuzzer takes -max_total_time=0 as no limit: every target gets a second.
for share in list_seconds program_seconds csv_seconds table_seconds options_seconds \
  round_trip_seconds; do
  if ((${!share} < 1)); then printf -v "$share" 1; fi
done

# TARGET CORPUS SECONDS MAX_LEN TIMEOUT
targets=(
  "list_input_fuzz list_input $list_seconds 4096 10"
  "round_trip_fuzz round_trip $round_trip_seconds 64 10"
  "program_fuzz program $program_seconds 4096 30"
  "csv_column_fuzz csv_column $csv_seconds 4096 10"
  "table_reader_fuzz table_reader $table_seconds 4096 10"
  "options_fuzz options $options_seconds 256 10"
)

for entry in "${targets[@]}"; do
  read -r name corpus _ _ _ <<<"$entry"
  echo "== replay fuzz/corpus/$corpus"
  "build/fuzz/fuzz/$name" -runs=0 "fuzz/corpus/$corpus"
done

for entry in "${targets[@]}"; do
  read -r name corpus time max_len timeout <<<"$entry"
  scratch="build/fuzz/corpus-$corpus"
  mkdir -p "$scratch"
  echo "== fuzz $name for ${time}s"
  "build/fuzz/fuzz/$name" -max_total_time="$time" -max_len="$max_len" -timeout="$timeout" \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch" "fuzz/corpus/$corpus"
done
