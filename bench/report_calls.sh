# The system-call part of bench/RESULTS.md, sourced by bench/report.sh (which
# sets raw and the helpers levels_of and sizes): per kind of call, what one
# traced run did, what the lookup needs at the least, and the difference.

# What one run needs at the least, per kind of call (syscalls.awk's kinds):
# the two configuration records, the lock file set (TOBRAXM), the data
# file's header, the index file's headers (its own, which gives the member
# count, then the three further members' as one block; TOBRAXM reads the
# whole block again before the search), one node per level, the record, the
# old bulletin, the new pair, the banner and the exit. The C library's
# reading of the time zone for the date counts as needed.
needed_calls() {  # program levels
  awk -v p="$1" -v h="$2" 'BEGIN {
    m = p == "TOBRAXM"
    print "console-write 1"; print "open:cnf 2"; print "read:cnf 2"; print "close:cnf 2"
    print "open:lock " 2 * m; print "read:lock " m; print "close:lock " 2 * m
    print "open:data 1"; print "read:data-header 1"; print "read:record 1"; print "close:data 1"
    print "open:index 1"; print "read:index-header " 2 + m
    print "read:index-node " h; print "close:index 1"
    print "open:bulletin 1"; print "read:bulletin 1"; print "close:bulletin 1"
    print "open:new-bulletin 2"; print "write:new-bulletin 2"; print "close:new-bulletin 2"
    print "exit_group 1" }'
}

# kind observed needed above, for the run phase of one program's trace; the
# start phase is compared with the floor program's start as one line.
call_rows() {  # program users
  local calls=$raw/calls-$1-$2.tsv floor=$raw/calls-floor-$2.tsv
  awk -F'\t' -v needs="$(needed_calls "$1" "$(levels_of "$2")")" '
    BEGIN {
      n = split(needs, line, "\n")
      for (i = 1; i <= n; ++i) { split(line[i], f, " "); need[f[1]] = f[2] }
    }
    FILENAME == ARGV[1] && $1 == "start" && $2 != "exit_group" { floor_start += $3; next }
    FILENAME == ARGV[1] { next }
    $1 == "start" { start += $3; next }
    { seen[$2] = $3; order[++k] = $2 }
    END {
      printf "process start\t%d\t%d\n", start, floor_start
      for (i = 1; i <= k; ++i) {
        kind = order[i]
        wanted = (kind == "zone") ? seen[kind] : need[kind] + 0
        printf "%s\t%d\t%d\n", kind, seen[kind], wanted
      }
      for (kind in need) if (!(kind in seen) && need[kind] > 0) printf "%s\t0\t%d\n", kind, need[kind]
    }' "$floor" "$calls"
}

totals() {  # program users: calls, bytes read (whole trace)
  awk -F'\t' '{ c += $3; b += $4 } END { printf "%d calls, %d bytes read", c, b }' \
    "$raw/calls-$1-$2.tsv"
}
needed_bytes() {  # program users: bytes the lookup needs (bulletin as read)
  local h bulletin
  h=$(levels_of "$2")
  bulletin=$(awk -F'\t' '$2 == "read:bulletin" { print $4 }' "$raw/calls-$1-$2.tsv")
  awk -v p="$1" -v h="$h" -v b="${bulletin:-0}" 'BEGIN {
    m = p == "TOBRAXM"
    printf "%d", 1860 + 89 + 64 * m + 64 + 64 * 4 * (1 + m) + 1024 * h + 414 + b }'
}
read_bytes() {  # program users: bytes read after start-up, without the zone file
  awk -F'\t' '$1 == "run" && $2 != "zone" { b += $4 } END { printf "%d", b }' \
    "$raw/calls-$1-$2.tsv"
}

calls_table() {  # users
  local n=$1 p
  echo "| Kind | TOBRAXS | needed | above | TOBRAXM | needed | above |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  # Rows: process start, what is needed in the order of a run, the zone
  # file, then every kind above the floor as the traces met it.
  awk -F'\t' -v needs="$(needed_calls TOBRAXM 0 | cut -d' ' -f1)" '
    BEGIN {
      k = split("process start\n" needs "\nzone", order, "\n")
      for (i = 1; i <= k; ++i) placed[order[i]] = 1
    }
    FILENAME == ARGV[1] { so[$1] = $2; sn[$1] = $3 }
    FILENAME == ARGV[2] { mo[$1] = $2; mn[$1] = $3 }
    !($1 in placed) { placed[$1] = 1; order[++k] = $1 }
    END {
      for (i = 1; i <= k; ++i) {
        r = order[i]
        if (!(r in so) && !(r in mo)) continue
        printf "| %s | %d | %d | %d | %d | %d | %d |\n", r, so[r], sn[r], so[r] - sn[r],
               mo[r], mn[r], mo[r] - mn[r]
        a += so[r]; b += sn[r]; c += mo[r]; d += mn[r]
      }
      printf "| **total** | **%d** | **%d** | **%d** | **%d** | **%d** | **%d** |\n",
             a, b, a - b, c, d, c - d
    }' <(call_rows TOBRAXS "$n") <(call_rows TOBRAXM "$n")
  echo
  for p in TOBRAXS TOBRAXM; do
    echo "- $p read $(read_bytes "$p" "$n") bytes of BBS files after start-up; the lookup and the bulletin need $(needed_bytes "$p" "$n")."
  done
  echo "- The floor program: $(totals floor "$n"); sqlite3 answering the same lookup: $(totals sqlite3 "$n")."
}
