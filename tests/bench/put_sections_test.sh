#!/usr/bin/env bash
# bench/put_sections.sh on small results files: each case puts NEW into
# RESULTS and compares the file with what it must hold, byte for byte.
#
#   bash tests/bench/put_sections_test.sh SOURCE_DIR
set -euo pipefail
put=$1/bench/put_sections.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A results file as the scripts leave it: a head, then numbered sections,
# one with a subsection.
results='# Results

Head text.

## 1. One

one

## 9. Nine

nine

## 10. Ten

ten
### Ten, part two

ten again

## 11. Eleven

eleven'

# check NAME RESULTS NEW WANTED: RESULTS ("-" for no file) with NEW put in
# must be WANTED.
check() {
  local file=$work/$1.md
  rm -f "$file"
  [ "$2" = - ] || printf '%s\n' "$2" >"$file"
  printf '%s' "$3" >"$work/new"
  if ! bash "$put" "$file" "$work/new"; then
    echo "FAIL $1: put_sections.sh failed"
    failed=1
    return
  fi
  if ! printf '%s\n' "$4" | cmp -s - "$file"; then
    echo "FAIL $1:"
    printf '%s\n' "$4" | diff - "$file" || true
    failed=1
  fi
}

# A section between others is replaced where it stands, subsection and all.
check in_place "$results" $'## 10. Ten\n\nnew ten\n' "${results/ten
### Ten, part two

ten again/new ten}"
# Its own number only: "## 1." is not "## 10." or "## 11.".
check number_only "$results" $'## 1. One\n\nnew one\n' "${results/one

## 9/new one

## 9}"
# A number the file lacks goes after the last section; blank lines at the
# end of NEW are dropped, one blank line parts the sections.
check at_the_end "$results" $'## 12. Twelve\n\ntwelve\n\n\n' "$results

## 12. Twelve

twelve"
# A head in NEW replaces the file's; sections NEW lacks stay as they are.
check head_and_first "$results" $'# Results\n\nNew head.\n\n## 1. One\n\nfresh\n' \
  "$(printf '%s\n' "$results" | sed -e 's/^Head text\.$/New head./' -e 's/^one$/fresh/')"
# Without a results file, NEW is the file.
check no_file - $'## 9. Nine\n\nnine\n' $'## 9. Nine\n\nnine'

exit "$failed"
