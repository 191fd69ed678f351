#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan and UBSan (preset `fuzz`),
# replays the seed corpus, then fuzzes for SECONDS (default 60). Fails on any
# crash, sanitizer report or failed check. New inputs go to a scratch folder,
# never into the committed corpus; a crashing input is left in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/ensure-packages.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target list_input_fuzz

target=build/fuzz/fuzz/list_input_fuzz
corpus=fuzz/corpus/list_input
scratch=build/fuzz/corpus-list_input
mkdir -p "$scratch"

echo "== replay $corpus"
"$target" -runs=0 "$corpus"

echo "== fuzz list_input_fuzz for ${seconds}s"
"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch" "$corpus"
