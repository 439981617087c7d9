#!/usr/bin/env bash
# Turns the raw measurements of scripts/bench into the head and sections 1
# to 3 of bench/RESULTS.md (on standard output): ratios only, since absolute
# times depend on the machine. The notes of sections 4 and 5 on what those
# figures show are written by hand in bench/RESULTS.md itself, and stay
# there when scripts/bench puts these sections in.
#
#   bench/report.sh RAW_DIR USERS RUNS REPEATS REPS MIN_TIME
set -euo pipefail
raw=$1 users=$2 runs=$3 repeats=$4 reps=$5 min_time=$6
here=$(cd "$(dirname "$0")" && pwd)
sizes=${users//,/ }

levels_of() {  # users: height of user_index
  awk -F'\t' -v n="$1" '$3 == n && $4 == 0 { print $5; exit }' "$raw/sites.tsv"
}

# rate CSV NAME: the median items per second of one benchmark.
rate() {
  awk -F, -v want="\"$2_median\"" '$1 == want { print $7 }' "$1"
}
cv() {
  awk -F, -v want="\"$2_cv\"" '$1 == want { printf "%.0f", $7 * 100 }' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_least() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t) ? "met" : "**missed**" }'; }
at_most() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) ? "met" : "**missed**" }'; }

in_process_table() {
  local single=$raw/retrieval-single.csv shared=$raw/retrieval-shared.csv n c
  echo "| Users | Levels | Nodes | TOBRAXS ÷ SQLite | TOBRAXS ÷ SQLite exclusive | TOBRAXM ÷ SQLite | TOBRAXM ÷ SQLite exclusive | Largest CV | TOBRAXS ≥ 2× | TOBRAXM ≥ 1× |"
  echo "|---:|---:|---|---:|---:|---:|---:|---:|---|---|"
  for n in $sizes; do
    for c in 0 12; do
      local s m qs qxs qm qxm rs rm worst=0 v
      s=$(rate "$single" "TOBRAXS/users:$n/compression:$c")
      m=$(rate "$shared" "TOBRAXM/users:$n/compression:$c")
      qs=$(rate "$single" "SQLite/users:$n")
      qxs=$(rate "$single" "SQLite_exclusive/users:$n")
      qm=$(rate "$shared" "SQLite/users:$n")
      qxm=$(rate "$shared" "SQLite_exclusive/users:$n")
      rs=$(ratio "$s" "$qs")
      rm=$(ratio "$m" "$qm")
      for v in "$(cv "$single" "TOBRAXS/users:$n/compression:$c")" \
               "$(cv "$shared" "TOBRAXM/users:$n/compression:$c")" \
               "$(cv "$single" "SQLite/users:$n")" "$(cv "$shared" "SQLite/users:$n")"; do
        ((v > worst)) && worst=$v
      done
      printf '| %s | %s | %s | %s | %s | %s | %s | %s%% | %s | %s |\n' "$n" "$(levels_of "$n")" \
        "$([ "$c" = 0 ] && echo plain || echo "compressed (0x0C)")" "$rs" \
        "$(ratio "$s" "$qxs")" "$rm" "$(ratio "$m" "$qxm")" "$worst" \
        "$(at_least "$rs" 2)" "$(at_least "$rm" 1)"
    done
  done
}

# reads_per_lookup CSV NAME: the median read system calls per lookup.
reads_per_lookup() {
  awk -F, -v want="\"$2_median\"" '
    /^name,/ { for (i = 1; i <= NF; ++i) if ($i == "\"reads_per_lookup\"") col = i }
    $1 == want && col { printf "%.2f", $col }' "$1"
}

reads_table() {
  local single=$raw/retrieval-single.csv shared=$raw/retrieval-shared.csv n
  echo "| Users | Levels | TOBRAXS plain | TOBRAXS compressed | TOBRAXM plain | TOBRAXM compressed | SQLite | SQLite exclusive |"
  echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$(levels_of "$n")" \
      "$(reads_per_lookup "$single" "TOBRAXS/users:$n/compression:0")" \
      "$(reads_per_lookup "$single" "TOBRAXS/users:$n/compression:12")" \
      "$(reads_per_lookup "$shared" "TOBRAXM/users:$n/compression:0")" \
      "$(reads_per_lookup "$shared" "TOBRAXM/users:$n/compression:12")" \
      "$(reads_per_lookup "$single" "SQLite/users:$n")" \
      "$(reads_per_lookup "$single" "SQLite_exclusive/users:$n")"
  done
}

# The ratio a / b of two cases' medians in each repeat: "median (min-max)".
# Both cases come from one group of runs: the full runs on disk ("disk"), or
# the runs that write nothing to disk ("quiet").
process_ratio() {  # users compression case_a case_b column [group]
  local r values=() group=${6:-}
  if [ -z "$group" ]; then
    case "$3$4" in *ram*|*on-top*) group=quiet ;; *) group=disk ;; esac
  fi
  for r in $(seq 1 "$repeats"); do
    values+=("$(awk -F'\t' -v a="$3" -v b="$4" -v col="$5" '
      $1 == a { x = $col } $1 == b { y = $col } END { printf "%.3f", x / y }' \
      "$raw/process-$group-$1-$2-$r.tsv")")
  done
  printf '%s\n' "${values[@]}" | sort -n | awk '
    { v[NR] = $1 } END {
      med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.2f (%.2f–%.2f)", med, v[1], v[NR] }'
}
process_median() {  # the bare median, for the target columns
  process_ratio "$@" | awk '{ print $1 }'
}

nodes_name() { [ "$1" = 0 ] && echo plain || echo compressed; }

full_run_table() {  # column: 3 wall time, 6 processor time
  local col=$1 n c
  echo "| Users | Nodes | TOBRAXS ÷ floor | TOBRAXM ÷ floor | sqlite3 ÷ TOBRAXS | sqlite3 ÷ TOBRAXM | TOBRAXS ÷ write floor | TOBRAXM ÷ write floor | write floor ÷ floor |"
  echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    for c in 0 12; do
      printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$(nodes_name "$c")" \
        "$(process_ratio "$n" "$c" TOBRAXS floor "$col")" \
        "$(process_ratio "$n" "$c" TOBRAXM floor "$col")" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXS "$col")" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXM "$col")" \
        "$(process_ratio "$n" "$c" TOBRAXS floor-write "$col")" \
        "$(process_ratio "$n" "$c" TOBRAXM floor-write "$col")" \
        "$(process_ratio "$n" "$c" floor-write floor "$col")"
    done
  done
}

lookup_only_table() {
  local n c
  echo "| Users | Nodes | TOBRAXS ÷ floor | TOBRAXM ÷ floor | sqlite3 ÷ TOBRAXS | sqlite3 ÷ TOBRAXM | sqlite3 ÷ floor |"
  echo "|---:|---|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    for c in 0 12; do
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$(nodes_name "$c")" \
        "$(process_ratio "$n" "$c" TOBRAXS-on-top floor 3)" \
        "$(process_ratio "$n" "$c" TOBRAXM-on-top floor 3)" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXS-on-top 3)" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXM-on-top 3)" \
        "$(process_ratio "$n" "$c" sqlite3 floor 3 quiet)"
    done
  done
}

has_ram() { grep -q '^TOBRAXS-ram' "$raw/process-quiet-${sizes%% *}-0-1.tsv"; }

ram_table() {
  local n c
  echo "| Users | Nodes | TOBRAXS ÷ floor | TOBRAXM ÷ floor | sqlite3 ÷ TOBRAXS | sqlite3 ÷ TOBRAXM | write floor ÷ floor |"
  echo "|---:|---|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    for c in 0 12; do
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$n" "$(nodes_name "$c")" \
        "$(process_ratio "$n" "$c" TOBRAXS-ram floor 3)" \
        "$(process_ratio "$n" "$c" TOBRAXM-ram floor 3)" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXS-ram 3)" \
        "$(process_ratio "$n" "$c" sqlite3 TOBRAXM-ram 3)" \
        "$(process_ratio "$n" "$c" floor-write-ram floor 3)"
    done
  done
}

process_targets() {
  local n c within faster suffix where
  echo "| Users | Nodes | Bulletins on | TOBRAXS ÷ floor ≤ 1.3 | sqlite3 ÷ TOBRAXS ≥ 3 |"
  echo "|---:|---|---|---|---|"
  for n in $sizes; do
    for c in 0 12; do
      for suffix in "" -ram; do
        [ -n "$suffix" ] && ! has_ram && continue
        where=$([ -z "$suffix" ] && echo disk || echo RAM)
        within=$(process_median "$n" "$c" "TOBRAXS$suffix" floor 3)
        faster=$(process_median "$n" "$c" sqlite3 "TOBRAXS$suffix" 3)
        printf '| %s | %s | %s | %s: %s | %s: %s |\n' "$n" "$(nodes_name "$c")" "$where" \
          "$(at_most "$within" 1.3)" "$within" "$(at_least "$faster" 3)" "$faster"
      done
    done
  done
}

# The system-call tables of section 3.
source "$here/report_calls.sh"

cat <<EOF
# Benchmark results

Written by \`scripts/bench\` on $(cat "$raw/date") ($(nproc) cores shared with
other work, load average $(cat "$raw/loadavg") at the end of the measurements).
All figures are ratios of rates or times measured side by side in one run;
absolute times depend on the machine and are kept in the raw results only.
Targets: in-process TOBRAXS at least 2× SQLite's rate and TOBRAXM at least
1×; a whole TOBRAXS run within 1.3× of the floor at a million users and at
least 3× faster than the sqlite3 program; no system call above what the
lookup needs unless it is asked for.

## 1. Exact retrievals in one process

Retrievals per second through \`user_index\`, the engine opened exactly as the
program opens it (its definitions and modes; TOBRAXM's build with the lock
file set too), each a call of \`isam_retrieve_exact\` with a prebuilt key.
SQLite answers the same users in the same order (a shuffle of up to 65,536
distinct users) from a table holding the same 414-byte records, with an index
on last and first name and one prepared statement. "SQLite" is its default
mode, in which every lookup is a read transaction of its own (a shared lock
taken and released, the change counter checked), as a database that other
processes may change needs; "SQLite exclusive" keeps its lock and cache, like
a single-user program. A ratio above 1 means TOBRAX retrieves faster. Ratio
of median rates over $reps repetitions of ${min_time} s, interleaved; CV is the
largest coefficient of variation of the four rates behind a row.

$(in_process_table)

Read system calls per lookup (the kernel's count for the process over the
timed loop):

$(reads_table)

## 2. Whole process

Median wall time of one run over $runs runs of each program, the programs
interleaved round by round; $repeats repeats, shown as median (lowest–highest)
of the repeats' ratios. The runs that write to the disk are measured apart
from those that do not (each group with its own floor and sqlite3 runs),
since flushing files to disk slows whatever runs beside it. Every TOBRAX
run in the first table is a full one: before each run the old bulletin pair
(ten other callers) is put back and flushed to disk, so the program meets it
as it would on a BBS, reads it, looks the caller up and writes a new pair;
the harness checks that it did.
The floor is a C++ program built with the project's flags that only starts
and exits. The write floor is the same program writing two files of a
bulletin's size the plainest way (create or truncate, one write, close),
after the same restoring: the least any full run costs on this file system.
sqlite3 is the command-line program printing the same user's calls and
"From" from the SQLite copy. "A ÷ B" is A's time over B's: TOBRAXS ÷ floor
should be small, sqlite3 ÷ TOBRAXS large.

Full runs:

$(full_run_table 3)

Targets:

$(process_targets)

$(has_ram && printf '%s\n\n' "The same full runs with the bulletins on a RAM file system (tmpfs), where writing and flushing a file costs no disk time, so that what is left is the programs' own work:" && ram_table && echo)

Runs that write no bulletin (the caller already heads it, so the program
stops after the lookup), and the references against each other:

$(lookup_only_table)

Processor time (user + system) of the full runs, medians of the same runs:

$(full_run_table 6)

## 3. System calls of one full run

Counted from \`strace -f -y\` of one full run on the plain set (\`strace -c -f\`
summaries are in the raw results). "Needed" is what the lookup asks of the
system at the least: the two configuration records (open, read, close), the
data file's header, the index file's four headers in two reads (its own,
which gives the member count, then the other three as one block; TOBRAXM
reads all four again, as one block, before the search), one node per level
of \`user_index\`, the record, in TOBRAXM the lock file's probe and open, the
old bulletin (one read), the new pair (open, write, close each), the banner
and the exit. The C library's
reading of the time zone for the date is counted as needed. "Process start"
is everything before the banner, set against the floor program's start.

EOF
for n in $sizes; do
  echo "### $n users ($(levels_of "$n") levels)"
  echo
  calls_table "$n"
  echo
done
