#!/usr/bin/env bash
# `pip install --no-index --no-build-isolation .` from a virtual environment
# that sees no wheel package (as one made by a pyenv python3 first on PATH
# does) stops with the cause and the commands that work, not with
# setuptools' "invalid command 'bdist_wheel'". The environment is made by
# Debian's python3 without the system's packages: the same lack.
#
#   pip_without_wheel.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build_dir="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 -m venv "$work/env"
if "$work/env/bin/python" -c 'import wheel' 2>/dev/null; then
  echo "the environment sees a wheel package: nothing to show"
  exit 1
fi
status=0
out="$(cd "$source_dir" && LAGSF_CMAKE_BUILD_DIR="$build_dir" PIP_NO_INPUT=1 \
  "$work/env/bin/pip" install --no-index --no-build-isolation . 2>&1)" || status=$?
if [ "$status" -eq 0 ]; then
  echo "pip installed lagsf with no wheel package in the environment:"
  echo "$out"
  exit 1
fi
for expected in "$work/env/bin/python3 cannot build a wheel: it has no 'wheel' package" \
  "  /usr/bin/python3 -m venv --system-site-packages env" \
  "  env/bin/pip install --no-index --no-build-isolation ."; do
  if ! grep -qF -- "$expected" <<<"$out"; then
    echo "pip's output lacks: $expected"
    echo "$out"
    exit 1
  fi
done
if grep -qF "invalid command 'bdist_wheel'" <<<"$out"; then
  echo "setuptools' own error came first:"
  echo "$out"
  exit 1
fi
echo "pip stops with the cause and the commands that work"
