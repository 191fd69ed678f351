#!/usr/bin/env bash
# check_man_page.sh PAGE VERSION: the configured manual page passes mandoc's
# lint without a single message, renders through man(1) without a warning, and
# carries the project's version in its title line.
set -euo pipefail
page="$1"
version="$2"

lint="$(mandoc -T lint -W all "$page" 2>&1)" || true
if [ -n "$lint" ]; then
  echo "mandoc -T lint reports on $page:"
  echo "$lint"
  exit 1
fi

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
text="$(MANWIDTH=80 man --warnings -l "$page" 2>"$errors")"
if [ -s "$errors" ]; then
  echo "man -l $page warns:"
  cat "$errors"
  exit 1
fi
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  if ! grep -qx "$heading" <<<"$text"; then
    echo "$page: no section $heading in the rendered page"
    exit 1
  fi
done
if ! grep -q "lagsf $version" <<<"$text"; then
  echo "$page: the rendered page does not name version $version"
  exit 1
fi
echo "$page: lint clean, renders, version $version"
