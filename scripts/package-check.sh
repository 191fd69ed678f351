#!/usr/bin/env bash
# Checks what a user installs: `cmake --install` of the default build into an
# empty prefix gives the programs, their manual pages, the licence, the
# README with every document it links to and the sample data (the component
# `programs` exactly these), and no other program; every relative link of an
# installed document resolves inside the installed doc folder; the installed
# lagsf answers the sample dialogue with the same bytes as the build tree's;
# both pages render; lagfit names its version; lagsf.pc names the install
# prefix itself. The Debian packages from cpack: lintian finds no error and
# no warning but those DESIGN.md lists with their reasons; hardening-check
# passes on every program, the Python module and the libraries; each package
# carries the BSD-3-Clause copyright file made from LICENSE and the
# maintainer of the project's setting; unpacked into a temporary root, the
# programs run (lagsf with the build tree's bytes), Debian's python3 imports
# the module from lib/python3/dist-packages, and pkg-config gives canonical
# flags. Needs a configured default build (scripts/test.sh makes one);
# builds only what is packaged (the target lagsf_packaged), never the tests,
# benchmarks or fuzz programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build/default"

bash scripts/ensure-packages.sh
cmake --preset default >/dev/null
cmake --build "$build" -j2 --target lagsf_packaged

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

# Every relative link (](path) or ](path#part)) of each Markdown document below
# the doc folder $1 names a file that is there, inside that folder.
check_doc_links() {
  local docs="$1" md target path resolved count=0
  docs="$(realpath "$docs")"
  while IFS= read -r -d '' md; do
    while IFS= read -r target; do
      path="${target%%#*}"
      [ -n "$path" ] || continue
      resolved="$(realpath -m "$(dirname "$md")/$path")"
      case "$resolved" in
        "$docs"/*) ;;
        *) fail "${md#"$docs"/} links to $target, outside the installed doc folder" ;;
      esac
      [ -f "$resolved" ] || fail "${md#"$docs"/} links to $target, which is not installed"
      count=$((count + 1))
    done < <(grep -oE '\]\([^)[:space:]]+\)' "$md" | sed -E 's/^\]\(//; s/\)$//' |
      grep -vE '^([a-z]+:|#)' || true)
  done < <(find "$docs" -name '*.md' -print0)
  echo "$count relative links of the installed documents resolve in $docs"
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
share/doc/lagsf/LICENSE
share/doc/lagsf/README.md
share/doc/lagsf/bench/RESULTS.md
share/doc/lagsf/examples/README.md
share/doc/lagsf/examples/sunspots-monthly.dat
share/doc/lagsf/examples/sunspots.answers
share/doc/lagsf/tools/lagfit/README.md
share/doc/lagsf/tools/lagfit/study/exponent.md
share/doc/lagsf/tools/lagfit/study/line_check.md
share/doc/lagsf/tools/lagfit/study/multifractal.md
share/doc/lagsf/tools/lagfit/study/normal_theory.md
share/man/man1/lagfit.1
share/man/man1/lagsf.1"
installed="$(cd "$work/programs" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
if [ "$installed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$installed") || true
  fail "the component programs does not hold exactly the expected files"
fi
check_doc_links "$work/programs/share/doc/lagsf"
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

echo "== the installed library's pkg-config file and the module's metadata"
# The prefix is the install prefix itself, so the flags are canonical.
pc="$(find "$prefix" -name lagsf.pc)"
[ -n "$pc" ] || fail "cmake --install put no lagsf.pc under $prefix"
got="$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags lagsf | sed "s/ *$//")"
[ "$got" = "-std=c++20 -I$prefix/include" ] || fail "pkg-config --cflags lagsf gives '$got'"
metadata="$(find "$prefix" -path '*/lagsf-*.dist-info/METADATA')"
if [ -n "$metadata" ]; then
  grep -qx 'License: BSD-3-Clause' "$metadata" || fail "$metadata names no BSD-3-Clause licence"
fi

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

echo "== lintian"
# Every error fails the check, and so does every warning but these, each
# explained in DESIGN.md (Install, package and checks):
#   initial-upload-closes-no-bugs, all three: no Debian bug to close;
#   shared-library-lacks-prerequisites on usr/bin/lagsf: a static-pie program.
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$work"/package/*.deb >"$work/lintian" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors (status $lintian_status)"
if grep -q '^E: ' "$work/lintian"; then fail "lintian reports errors"; fi
unexplained="$(grep '^W: ' "$work/lintian" |
  grep -vE '^W: (lagsf|lagsf-dev|python3-lagsf): initial-upload-closes-no-bugs \[usr/share/doc/\1/changelog\.Debian\.gz:1\]$' |
  grep -vxF 'W: lagsf: shared-library-lacks-prerequisites [usr/bin/lagsf]' || true)"
[ -z "$unexplained" ] || fail "lintian warnings that DESIGN.md does not explain:
$unexplained"
maintainer="$(sed -n 's/^LAGSF_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
# The copyright file's stand-alone licence paragraph (the one that begins
# with its License line), back in LICENSE's own lines.
licence_of() {
  awk -v RS= '$0 ~ /^License: BSD-3-Clause\n/ { print; exit }' "$1" | sed '1d; s/^ \.$//; s/^ //'
}
for package in "$work"/package/*.deb; do
  name="$(dpkg-deb -f "$package" Package)"
  contents="$(dpkg -c "$package")"
  for file in copyright changelog.Debian.gz; do
    grep -qE " \./usr/share/doc/$name/$file\$" <<<"$contents" || fail "$name lacks /usr/share/doc/$name/$file"
  done
  [ "$(dpkg-deb -f "$package" Maintainer)" = "$maintainer" ] ||
    fail "$name's maintainer is not LAGSF_PACKAGE_MAINTAINER ($maintainer)"
  dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/copyright" >"$work/copyright"
  grep -qx 'License: BSD-3-Clause' "$work/copyright" || fail "$name's copyright file names no BSD-3-Clause"
  grep -qx "Upstream-Contact: $maintainer" "$work/copyright" || fail "$name's copyright file has another contact"
  diff <(licence_of "$work/copyright") <(sed -n '/^Redistribution and use/,$p' LICENSE) ||
    fail "$name's copyright file does not hold LICENSE's text"
  grep -qx 'License: SILSO-attribution' "$work/copyright" || fail "$name's copyright file lacks the sample's terms"
done
listing="$(dpkg -c "$deb")"
for file in ./usr/bin/lagsf ./usr/bin/lagfit ./usr/share/man/man1/lagsf.1.gz ./usr/share/man/man1/lagfit.1.gz \
  ./usr/share/doc/lagsf/tools/lagfit/README.md; do
  grep -qE " $file\$" <<<"$listing" || { echo "$listing"; fail "the package lacks $file"; }
done
# The project's version with a Debian revision (1.0-1): not a native package.
dpkg-deb -f "$deb" Version | grep -qxE "${version//./\\.}-[0-9]+" ||
  fail "the package's version is not $version-<revision>"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
grep -q "libcairo2" <<<"$depends" || fail "the package's dependencies miss libcairo2 (lagfit links it)"

dev="$(ls "$work"/package/lagsf-dev_*.deb)"
dev_listing="$(dpkg -c "$dev")"
# The libraries, the CMake package and the pkg-config file in the multiarch
# folder, as Debian keeps them.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for file in ./usr/include/lagsf/fit.h ./usr/include/lagsf/series.h ./usr/include/lagsf/version.h \
  "./usr/lib/$multiarch/liblagsf_statistics\\.a" "./usr/lib/$multiarch/liblagsf_series_reader\\.a" \
  "./usr/lib/$multiarch/pkgconfig/lagsf\\.pc" "./usr/lib/$multiarch/cmake/lagsf/lagsfConfig\\.cmake"; do
  grep -qE " $file\$" <<<"$dev_listing" || { echo "$dev_listing"; fail "lagsf-dev lacks $file"; }
done
dev_depends="$(dpkg-deb -f "$dev" Depends)"
echo "lagsf-dev Depends: $dev_depends"
grep -q "libfftw3-dev" <<<"$dev_depends" || fail "lagsf-dev does not depend on libfftw3-dev (the fit links FFTW)"

echo "== the packages unpacked into a temporary root"
for package in "$work"/package/*.deb; do
  dpkg-deb -x "$package" "$work/root"
done
check_doc_links "$work/root/usr/share/doc/lagsf"
[ "$(readlink "$work/root/usr/share/doc/lagsf/LICENSE")" = copyright ] ||
  fail "the package's doc/lagsf/LICENSE is not a link to its copyright file"
run_sample "$work/root/usr/bin/lagsf" "$work/unpacked"
same_run "$work/unpacked" "packaged lagsf"
"$work/root/usr/bin/lagfit" --version >/dev/null || fail "the packaged lagfit --version failed"
"$work/root/usr/bin/lagfit" --points 3177 --lags 1:50 "$work/unpacked/sunspots.table" >/dev/null ||
  fail "the packaged lagfit did not fit the sample table"

echo "== hardening-check"
# The flags of cmake/LagsfTargets.cmake on what the packages ship. Left out
# everywhere: control-flow protection (-fcf-protection), which bookworm's
# dpkg-buildflags does not give and which no link here can carry (Debian's
# C start files are not marked for it).
hardening=(hardening-check --nocfprotection)
modules=("$work"/root/usr/lib/python3/dist-packages/lagsf/_core*.so)
"${hardening[@]}" "$work/root/usr/bin/lagfit" "${modules[@]}" || fail "hardening-check: lagfit or the module"
# lagsf is static: hardening-check finds the stack protector by the call to
# the C library's __stack_chk_fail, which a static program holds inside.
# So its own functions' calls are counted in the build tree's copy, which
# stripped is the packaged file.
"${hardening[@]}" --nostackprotector "$work/root/usr/bin/lagsf" || fail "hardening-check: lagsf"
# Nor does it tell a static-pie program (no PHDR header) from a library:
# position-independent means an ELF file of type DYN with no loader named.
readelf -hW "$work/root/usr/bin/lagsf" | grep -qE '^ *Type: +DYN ' || fail "lagsf is not position-independent"
! readelf -lW "$work/root/usr/bin/lagsf" | grep -q 'INTERP' || fail "lagsf names a dynamic loader: not static-pie"
# A static program takes no security update of the C library: its package
# says so, and why.
dpkg-deb -f "$deb" Description | grep -qF "lagsf is linked statically (static-pie)" ||
  fail "the package's description does not say that lagsf is linked statically"
strip -o "$work/lagsf.stripped" "$build/app/lagsf"
cmp -s "$work/lagsf.stripped" "$work/root/usr/bin/lagsf" || fail "the packaged lagsf is not the build tree's, stripped"
guarded="$(objdump -d -C --no-show-raw-insn "$build/app/lagsf" |
  awk '/^[0-9a-f]+ <.*>:$/ { f = $0 } /call.*<__stack_chk_fail/ && f ~ /lagsf::/ { n++ } END { print n + 0 }')"
[ "$guarded" -gt 0 ] || fail "no function of lagsf's own calls __stack_chk_fail: built without the stack protector"
echo "lagsf: $guarded stack-protector checks in its own functions"
# The static libraries of lagsf-dev: their code carries the stack protector
# too (FORTIFY shows only where a call's size is known, RELRO and BIND_NOW
# belong to the link that uses them).
"${hardening[@]}" --nofortify "$work"/root/usr/lib/*/liblagsf_*.a >"$work/archives" ||
  { cat "$work/archives"; fail "hardening-check: the libraries"; }
echo "the static libraries: $(grep -c ' Stack protected: yes' "$work/archives") of them with the stack protector"

echo "== the Python module from the package"
[ -z "$(find "$work/root/usr/lib" -maxdepth 1 -name 'python3.*')" ] ||
  fail "python3-lagsf installs below lib/python3.X, not lib/python3/dist-packages"
(cd "$work" && PYTHONPATH="$work/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import importlib.metadata, sys
import lagsf
assert lagsf.__file__.startswith(sys.argv[1]), lagsf.__file__
meta = importlib.metadata.metadata("lagsf")
assert meta["Version"] == sys.argv[2] and meta["License"] == "BSD-3-Clause", dict(meta)
sums = lagsf.lag_sums([0.0, 1.0, 3.0], max_lag=2)
assert list(sums) == [5.0, 9.0], sums
' "$work/root/usr/lib/python3/dist-packages/lagsf/" "$version") || fail "Debian's python3 does not import the packaged module"

echo "== pkg-config from the package"
pc="$(find "$work/root" -name lagsf.pc)"
grep -qx 'prefix=/usr' "$pc" || fail "the packaged lagsf.pc's prefix is not /usr"
got="$(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags lagsf | sed "s/ *$//")"
[ "$got" = "-std=c++20" ] || fail "pkg-config --cflags lagsf gives '$got', not -std=c++20 (-I/usr/include is implied)"

echo "package check passed: $(cd "$work/package" && ls *.deb | tr '\n' ' ')"
