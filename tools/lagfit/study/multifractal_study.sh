#!/bin/sh
# The reported study: six processes side by side under nice (at most six
# cores), seed base 1 (the tuning runs used other bases), 50 resamples a
# bootstrap, 100 series a cell. Rows, tables and the EuStockMarkets table go
# to build/default/multifractal/. R's EuStockMarkets is exported with
# Debian's Rscript when it is there (r-base-core), never shipped.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../../build/default/tools/lagfit/study"
out=../../../multifractal
mkdir -p $out
pids=""
for i in 0 1 2 3 4 5; do
  nice -n 10 ./lagfit_multifractal_study --seeds 100 --base 1 --resamples 50 --shard $i/6 \
    --rows $out/rows_$i.csv "$@" 2> $out/log_$i.txt &
  pids="$pids $!"
done
wait $pids
if command -v Rscript > /dev/null; then
  Rscript -e 'write.table(EuStockMarkets, "'$out'/eustock.txt", row.names = FALSE, quote = FALSE)'
  ./lagfit_multifractal_study --series $out/eustock.txt --resamples 200 > $out/eustock.md
else
  echo "no Rscript: the EuStockMarkets table is left out (apt-get install r-base-core)" >&2
fi
python3 "$here/multifractal_tables.py" $out/rows_*.csv > $out/tables.md
