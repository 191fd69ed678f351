#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over every source file of the
# project in the default build's compile_commands.json, tests included, and
# fails on any finding. Configures the default build if it is not there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/ensure-packages.sh
[ -f build/default/compile_commands.json ] || cmake --preset default >/dev/null

# glibc's <sys/platform/x86.h> spells its flags' type _Bool, which g++ takes
# in C++ and clang 14 does not; the kernels' processor check includes it.
run-clang-tidy -p build/default -quiet -j 2 \
  -extra-arg=-Wno-unknown-warning-option -extra-arg=-D_Bool=bool \
  "$PWD/(app|analysis|numeric|platform|textio|statistics|tools|tests|bench|fuzz|python|package)/" >build/default/tidy.log 2>&1 &&
  status=0 || status=$?
if [ "$status" -ne 0 ]; then
  grep -E "(warning|error): " build/default/tidy.log | sed 's/\x1b\[[0-9;]*m//g' | sort -u
  echo "clang-tidy: findings above (full log: build/default/tidy.log)"
  exit 1
fi
echo "clang-tidy: no findings"
