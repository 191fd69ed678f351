#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when
# any is missing. Safe to run again: it installs nothing that is there.
set -euo pipefail

packages=(
  cmake g++ make
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libcairo2-dev libfontconfig-dev libcli11-dev libboost-math-dev fonts-dejavu-core
  mandoc man-db dpkg-dev lintian pkgconf clang-tidy clang-format strace
  libfftw3-dev nlohmann-json3-dev
  pybind11-dev python3-dev python3-numpy python3-pytest
  python3-venv python3-pip python3-setuptools python3-wheel mypy
  python3-matplotlib
  python3-dask python3-distributed python3-pandas python3-zarr python3-h5py
)
# Installed without their recommended packages (devscripts, for
# hardening-check, would bring in mail, GnuPG and network tools). The
# multifractal study also reads R's EuStockMarkets when Debian's Rscript is
# there (r-base-core); no build or test needs it, so it is not installed
# here.
packages_alone=(devscripts)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
missing_alone=()
for p in "${packages_alone[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing_alone+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_alone[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]} ${missing_alone[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if [ ${#missing_alone[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
      "${missing_alone[@]}" >/dev/null
  fi
fi
