#!/usr/bin/env bash
# Exporting the users: tobrax-inspect users --csv beside the sqlite3 program
# selecting the same columns of the same users ordered by name, side by side
# in one run, on the benchmark's synthetic user file set (TOBRAXS's, plain
# nodes) and its SQLite copy. Both outputs are checked to be the same rows
# first; then each runs N times, interleaved, with its output thrown away,
# under GNU time for the wall time and the peak resident memory. Writes its
# section of bench/RESULTS.md (section 8), or of FILE.
#
#   bash bench/users_csv.sh [--users N] [--runs N] [--build-dir DIR]
#                           [--scratch DIR] [--out FILE]
#
# Defaults: 1,000,000 users, 7 runs, build/release, build/bench-data (the data
# scripts/bench builds, reused when it is there).
set -euo pipefail
cd "$(dirname "$0")/.."

users=1000000
runs=7
build=build/release
scratch=build/bench-data
out=bench/RESULTS.md
while (($#)); do
  case "$1" in
    --users) users=$2; shift ;;
    --runs) runs=$2; shift ;;
    --build-dir) build=$2; shift ;;
    --scratch) scratch=$2; shift ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "users_csv: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/install-deps bench
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tobrax-inspect tobrax-bench-sets >/dev/null
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
inspect=$build/tools/inspect/tobrax-inspect
sqlite=$(command -v sqlite3)
echo "Building the data in $scratch"
"$build/bench/tobrax-bench-sets" "$scratch" --users "$users" >/dev/null
base=$scratch/C/BBS/DATA/U${users}C0S
db=$scratch/sqlite/users$users.db
query="SELECT first, last, handle, level, calls, from_text, 0 FROM users ORDER BY last, first"

# The same rows: tobrax-inspect's CSV without its header line, sqlite3's
# without its CR.
cmp <("$inspect" users "$base" --csv | tail -n +2) <("$sqlite" -csv -readonly "$db" "$query" | tr -d '\r') ||
  { echo "users_csv: the two exports differ" >&2; exit 1; }

measure() {  # name command...: one run, "wall_seconds peak_kb" appended to raw/name
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -a -o "$raw/$name" "$@" >/dev/null
}
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT
echo "Running each $runs times"
for ((r = 0; r < runs; ++r)); do
  measure inspect "$inspect" users "$base" --csv
  measure sqlite3 "$sqlite" -csv -readonly "$db" "$query"
done

median() {  # file column
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
wi=$(median "$raw/inspect" 1) ws=$(median "$raw/sqlite3" 1)
mi=$(median "$raw/inspect" 2) ms=$(median "$raw/sqlite3" 2)
ratio=$(awk -v a="$wi" -v b="$ws" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 0.5) ? "met" : "**missed**" }')

section=$raw/section.md
cat >"$section" <<END
## 8. Exporting the users

\`tobrax-inspect users BASE --csv\` (the active users in \`user_index\` order,
as the builder's CSV) beside \`sqlite3 -csv\` on the SQLite copy of the same
$users users, answering

    $query

Both outputs are checked to hold the same rows first, then thrown away.
Median of $runs runs each, interleaved; peak resident memory as GNU time
reports it (median of the runs). Written by \`bash bench/users_csv.sh\` on
$(date -u +%Y-%m-%d); target: at most half of sqlite3's wall time.

| Users | tobrax-inspect wall | sqlite3 wall | Ratio | Target ≤ 0.5 | tobrax-inspect peak RSS | sqlite3 peak RSS |
|---:|---:|---:|---:|---|---:|---:|
| $users | ${wi} s | ${ws} s | $ratio | $verdict | $mi KB | $ms KB |
END

# The section replaces its namesake where it stands (or goes at the end).
bash bench/put_sections.sh "$out" "$section"
echo "Done: $out (tobrax-inspect ${wi} s, sqlite3 ${ws} s, ratio $ratio)"
