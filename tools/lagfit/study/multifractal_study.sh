#!/bin/sh
# The reported study: two chains side by side under nice, seed base 1 (the
# tuning runs used base 1000). Tables and per-series rows go to
# build/default/multifractal/. Pass "--pooled 0" for zeta intervals from the
# first MRW point alone.
set -e
cd "$(dirname "$0")/../../../build/default/tools/lagfit/study"
out=../../../multifractal
mkdir -p $out
run() { name=$1; shift; nice -n 10 ./lagfit_multifractal_study --base 1 --resamples 100 --rows $out/rows_$name.csv "$@" $EXTRA > $out/table_$name.md 2> $out/log_$name.txt; }
EXTRA="$*"
( run a1 --seeds 50 --cells mrw50k,mrw50k-gaps; run a2 --seeds 20 --cells rw50k,t3-50k ) &
( run b1 --seeds 100 --cells mrw10k; run b2 --seeds 50 --cells fbm03,fbm05,fbm07,rw10k,t3-10k ) &
wait
