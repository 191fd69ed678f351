#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` of the default build into an
# empty prefix gives the programs, their manual pages, the README and the
# sample data (the component `programs` exactly these), and no other program;
# the installed lagsf answers the sample dialogue with the same bytes as the
# build tree's; both pages render; lagfit names its version; and the programs'
# Debian package from cpack lists the programs and pages and runs from a
# temporary root it is unpacked into. Needs a configured default build
# (scripts/test.sh makes one); builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build/default"

bash scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build "$build" -j2 --target lagsf lagfit

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package check FAILED: $*"
  exit 1
}

# Runs the lagsf at $1 on the sample answers in a fresh folder $2, with a copy
# of the sample series; the dialogue goes to $2/dialogue, the status to $2/status.
run_sample() {
  local program="$1" folder="$2" status=0
  mkdir -p "$folder"
  cp examples/sunspots-monthly.dat "$folder/"
  (cd "$folder" && "$program" <"$root/examples/sunspots.answers" >dialogue 2>errors) || status=$?
  echo "$status" >"$folder/status"
  [ "$status" -eq 0 ] || { cat "$folder/errors"; fail "$program ended with status $status on the sample"; }
  [ -s "$folder/sunspots.table" ] || fail "$program wrote no table"
}

# The same bytes on the console and in the table as the build tree's program.
same_run() {
  local folder="$1" what="$2"
  cmp "$work/reference/dialogue" "$folder/dialogue" || fail "$what: the dialogue differs"
  cmp "$work/reference/sunspots.table" "$folder/sunspots.table" || fail "$what: the table differs"
}

echo "== the build tree's lagsf on the sample"
run_sample "$build/app/lagsf" "$work/reference"

echo "== cmake --install into an empty prefix"
# The programs' component alone: exactly these files.
cmake --install "$build" --prefix "$work/programs" --component programs >/dev/null
expected="bin/lagfit
bin/lagsf
share/doc/lagsf/README.md
share/doc/lagsf/examples/README.md
share/doc/lagsf/examples/sunspots-monthly.dat
share/doc/lagsf/examples/sunspots.answers
share/man/man1/lagfit.1
share/man/man1/lagsf.1"
installed="$(cd "$work/programs" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$installed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$installed") || true
  fail "the component programs does not hold exactly the expected files"
fi
# Everything, as `cmake --install` without a component puts it: the same
# programs and pages, and no other program or page (no test, benchmark or
# fuzz program).
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for listing in "bin:lagfit lagsf" "share/man/man1:lagfit.1 lagsf.1"; do
  folder="${listing%%:*}"
  got="$(ls "$prefix/$folder" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
  [ "$got" = "${listing#*:}" ] || fail "$folder holds '$got', not '${listing#*:}'"
done

echo "== the installed lagsf on the sample"
run_sample "$prefix/bin/lagsf" "$work/installed"
same_run "$work/installed" "installed lagsf"

echo "== the installed manual pages"
for page in lagsf lagfit; do
  bash tests/docs/check_man_page.sh "$prefix/share/man/man1/$page.1" "$version"
done

echo "== the installed lagfit"
got="$("$prefix/bin/lagfit" --version)" || fail "lagfit --version failed"
grep -qF "$version" <<<"$got" || fail "lagfit --version says '$got', not version $version"
echo "lagfit --version: $got"
"$prefix/bin/lagfit" --points 3177 --lags 1:50 "$work/installed/sunspots.table" >/dev/null ||
  fail "the installed lagfit did not fit the sample table"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb="$(ls "$work"/package/lagsf_*.deb)"
echo "packages: $(cd "$work/package" && ls *.deb | tr '\n' ' ')"
listing="$(dpkg -c "$deb")"
for file in ./usr/bin/lagsf ./usr/bin/lagfit ./usr/share/man/man1/lagsf.1 ./usr/share/man/man1/lagfit.1; do
  grep -qE " $file(\.gz)?\$" <<<"$listing" || { echo "$listing"; fail "the package lacks $file"; }
done
dpkg-deb -f "$deb" Version | grep -qxF "$version" || fail "the package's version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
grep -q "libcairo2" <<<"$depends" || fail "the package's dependencies miss libcairo2 (lagfit links it)"

dev="$(ls "$work"/package/lagsf-dev_*.deb)"
dev_listing="$(dpkg -c "$dev")"
for file in ./usr/include/lagsf/fit.h ./usr/include/lagsf/series.h \
  "./usr/lib(/[^/]+)?/liblagsf_statistics\\.a" "./usr/lib(/[^/]+)?/liblagsf_series_reader\\.a"; do
  grep -qE " $file\$" <<<"$dev_listing" || { echo "$dev_listing"; fail "lagsf-dev lacks $file"; }
done
dev_depends="$(dpkg-deb -f "$dev" Depends)"
echo "lagsf-dev Depends: $dev_depends"
grep -q "libfftw3-dev" <<<"$dev_depends" || fail "lagsf-dev does not depend on libfftw3-dev (the fit links FFTW)"

echo "== the package unpacked into a temporary root"
dpkg-deb -x "$deb" "$work/root"
run_sample "$work/root/usr/bin/lagsf" "$work/unpacked"
same_run "$work/unpacked" "packaged lagsf"
"$work/root/usr/bin/lagfit" --version >/dev/null || fail "the packaged lagfit --version failed"
"$work/root/usr/bin/lagfit" --points 3177 --lags 1:50 "$work/unpacked/sunspots.table" >/dev/null ||
  fail "the packaged lagfit did not fit the sample table"

echo "package check passed: $(basename "$deb")"
