# The reads of a traced run (strace -f -y) as the read floor's arguments: one
# line per file read with pread, "PATH@OFFSET+LENGTH,...", the spans merged
# where they overlap or touch, so that a span the run read twice is read
# once. The files named by -v skip (the old bulletin, a colon-separated
# list) are left out: the floor reads those itself.
#
#   awk -v skip=PATH[:PATH...] -f bench/floor_spans.awk TRACE
BEGIN { n_skip = split(skip, skipped, ":") }
function skipped_path(path,   i) {
  for (i = 1; i <= n_skip; ++i) if (path == skipped[i]) return 1
  return 0
}
/ pread64\(|^pread64\(/ {
  if (!match($0, /pread64\([0-9]+<[^>]*>/)) next
  call = substr($0, RSTART, RLENGTH)
  path = call
  sub(/^pread64\([0-9]+</, "", path)
  sub(/>$/, "", path)
  if (skipped_path(path)) next
  # ..., LENGTH, OFFSET) = GOT
  if (!match($0, /, [0-9]+, [0-9]+\) += [0-9]+$/)) next
  tail = substr($0, RSTART + 2)
  split(tail, f, /[,)= ]+/)
  got = f[3] + 0
  if (got <= 0) next
  if (!(path in count)) order[++files] = path
  k = ++count[path]
  start[path, k] = f[2] + 0
  stop[path, k] = f[2] + got
}
END {
  for (i = 1; i <= files; ++i) {
    path = order[i]
    m = count[path]
    # sort the spans by start (few: insertion sort)
    for (a = 2; a <= m; ++a) {
      s = start[path, a]; e = stop[path, a]
      for (b = a - 1; b >= 1 && start[path, b] > s; --b) {
        start[path, b + 1] = start[path, b]; stop[path, b + 1] = stop[path, b]
      }
      start[path, b + 1] = s; stop[path, b + 1] = e
    }
    line = path "@"
    s = start[path, 1]; e = stop[path, 1]
    for (a = 2; a <= m; ++a) {
      if (start[path, a] <= e) {
        if (stop[path, a] > e) e = stop[path, a]
        continue
      }
      line = line s "+" (e - s) ","
      s = start[path, a]; e = stop[path, a]
    }
    print line s "+" (e - s)
  }
}
