#!/usr/bin/env bash
# Puts the sections of NEW into the results file RESULTS, each where the
# section of the same number stands (a heading "## N. ..."), or after the
# last one when RESULTS has none of that number. The text before NEW's
# first section, when there is any, replaces the text before RESULTS's
# first one. Every other section of RESULTS stays as it is, and sections
# are parted by one blank line.
#
#   bash bench/put_sections.sh RESULTS NEW
#
# Used by every script that writes a part of bench/RESULTS.md.
set -euo pipefail
if (($# != 2)); then
  echo "usage: bash bench/put_sections.sh RESULTS NEW" >&2
  exit 2
fi
results=$1
new=$2
touch "$results"
merged=$(mktemp)
trap 'rm -f "$merged"' EXIT
awk -v new_file="$new" '
  # A section is known by its number; a heading without one by itself.
  function key_of(heading) {
    if (match(heading, /^## [0-9]+\./)) return substr(heading, 4, RLENGTH - 4)
    return heading
  }
  # Adds a line to chunk i of a file; blank lines at the start or the end
  # of a chunk are dropped.
  function add(text, blanks, i, line) {
    if (line == "") {
      if (text[i] != "") ++blanks[i]
      return
    }
    while (blanks[i] > 0) { text[i] = text[i] "\n"; --blanks[i] }
    text[i] = text[i] (text[i] == "" ? "" : "\n") line
  }
  function put(text) {
    if (text == "") return
    if (written) print ""
    print text
    written = 1
  }
  BEGIN { new_count = 0; old_count = 0 }  # chunk 0: the text before any section
  FILENAME == new_file {
    if (/^## /) { new_key[++new_count] = key_of($0); new_at[key_of($0)] = new_count }
    add(new_text, new_blanks, new_count, $0)
    next
  }
  {
    if (/^## /) old_key[++old_count] = key_of($0)
    add(old_text, old_blanks, old_count, $0)
  }
  END {
    put(new_text[0] != "" ? new_text[0] : old_text[0])
    for (i = 1; i <= old_count; ++i) {
      k = old_key[i]
      if (!(k in new_at)) { put(old_text[i]); continue }
      if (!(k in placed)) put(new_text[new_at[k]])
      placed[k] = 1
    }
    for (i = 1; i <= new_count; ++i) {
      if (!(new_key[i] in placed)) put(new_text[i])
      placed[new_key[i]] = 1
    }
  }
' "$new" "$results" >"$merged"
cat "$merged" >"$results"
