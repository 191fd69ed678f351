#!/usr/bin/env bash
# Builds everything (Release) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
cmake --workflow --preset default
