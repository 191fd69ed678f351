#!/usr/bin/env bash
# Builds lagsf and runs it on the sample series in examples/, answering the
# dialogue from examples/sunspots.answers. The table is written to
# build/sample/sunspots.table; since lagsf never overwrites a file, a table
# left by an earlier run is first moved aside to sunspots.table.old (replacing
# the one kept there before). lagfit then fits the exponent of the table and
# draws its plot, build/sample/sunspots.png, and finds the range of lags
# over which the series does scale (--lags auto).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
echo "== configure and build lagsf and lagfit (the first build takes a few minutes)"
cmake --preset default
cmake --build --preset default --target lagsf lagfit -j 2
echo
mkdir -p build/sample
cp examples/sunspots-monthly.dat build/sample/
if [ -e build/sample/sunspots.table ]; then
  mv -f build/sample/sunspots.table build/sample/sunspots.table.old
  echo "The table of an earlier run is now build/sample/sunspots.table.old"
fi
cd build/sample
status=0
../default/app/lagsf < ../../examples/sunspots.answers || status=$?
echo
echo "lagsf exit status: $status"
if [ -f sunspots.table ]; then
  echo "Table: build/sample/sunspots.table ($(wc -l < sunspots.table) lines); first and last lines:"
  head -n 3 sunspots.table
  echo "..."
  tail -n 2 sunspots.table
fi
if [ "$status" -eq 0 ]; then
  echo
  echo "Exponent over lags 1 to 50 (lagfit): its standard error by parametric bootstrap,"
  echo "its 95 % interval by test inversion:"
  ../default/tools/lagfit/lagfit --points 3177 --lags 1:50 --series sunspots-monthly.dat \
    --plot sunspots.png --ref 1 sunspots.table
  echo "Plot: build/sample/sunspots.png"
  echo
  echo "The eleven-year cycle bends the curve, so lagfit warns that no single exponent fits;"
  echo "the range that does scale, and the crossover beside it (lagfit --lags auto):"
  ../default/tools/lagfit/lagfit --points 3177 --lags auto sunspots.table
fi
exit "$status"
