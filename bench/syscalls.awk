# Sorts the system calls of one traced run (strace -f -y) into what they are
# for, and counts calls and bytes read per kind.
#
#   awk -v node_size=1024 -v record_length=414 -f bench/syscalls.awk TRACE
#
# Prints tab-separated lines: phase, kind, calls, bytes read. The phase is
# "start" up to the program's first write to standard output (the banner;
# for a program that never writes there, everything is "start") and "run"
# after it. Kinds name the file or the purpose of the call:
#
#   open/read/close:<file>  the files the lookup and the bulletin need
#   path-lstat              one lstat per component of a DOS path
#   open-fstat              an fstat right after an open
#   index-size              an fstat of the index file during the search
#   target-stat             a stat of a bulletin about to be replaced
#   new-fstat, fchmod       the owner and permission copy of a new bulletin
#   dir-scan                a directory read for a name not found as spelled
#   dir-sync                open, fsync and close of a bulletin's directory
#   fsync, link, rename, unlink, getpid   the bulletin pair's replacement
#   eof-read                a read at the end of a file that returns nothing
#   header-write            a header written back by an open
#   zone                    the C library reading the time zone for the date
#   heap                    brk, mmap and munmap after start-up

function file_kind(path) {
  if (path ~ /\.CNF$/) return "cnf"
  if (path ~ /DUMMYLOK\.DAT$/) return "lock"
  if (path ~ /\.DAT$/) return "data"
  if (path ~ /\.IDX$/) return "index"
  if (path ~ /\.tobrax-[a-z0-9]+$/) return "new-bulletin"
  if (path ~ /zoneinfo|localtime/) return "zone"
  if (path ~ /\.so(\.[0-9]+)*$/) return "library"
  if (path ~ /^\/dev\//) return "device"
  if (path ~ /\.db$/) return "sqlite-db"
  return "other"
}

# The path an fd argument stands for: 5</a/b> gives /a/b.
function fd_path(arg,    m) {
  if (match(arg, /^[0-9]+<[^>]*>/)) return substr(arg, index(arg, "<") + 1, RLENGTH - index(arg, "<") - 1)
  return ""
}

function quoted_arg(args,    start, rest) {
  start = index(args, "\"")
  if (start == 0) return ""
  rest = substr(args, start + 1)
  return substr(rest, 1, index(rest, "\"") - 1)
}

function count(kind, bytes) {
  calls[phase SUBSEP kind]++
  read_bytes[phase SUBSEP kind] += bytes
  if (!((phase SUBSEP kind) in seen)) {
    seen[phase SUBSEP kind] = 1
    order[++kinds] = phase SUBSEP kind
  }
}

BEGIN { phase = "start"; last_open_fd = -1 }

/^[0-9]+ +(---|\+\+\+)/ { next }

{
  line = $0
  sub(/^[0-9]+ +/, "", line)
  name = substr(line, 1, index(line, "(") - 1)
  args = substr(line, index(line, "(") + 1)
  result = line
  sub(/.*\) += /, "", result)
  value = result + 0
  first = args
  sub(/,.*/, "", first)
  path = fd_path(first)
  kind = file_kind(path)
  this_open_fd = -1

  if (phase == "start" && name == "write" && first ~ /^1</) {
    phase = "run"
    count("console-write", 0)
    next
  }
  if (phase == "start") {
    count(name, (name == "read" || name == "pread64") && value > 0 ? value : 0)
    next
  }

  fd = first ~ /^[0-9]/ ? first + 0 : -1
  role = (fd in fd_role) ? fd_role[fd] : ""
  if (role == "" && kind == "other") kind = "bulletin"

  if (role != "" && name != "openat") {
    count(role, 0)  # a directory opened for a scan or a sync
    if (name == "close") delete fd_role[fd]
  } else if (name == "newfstatat" && first ~ /^AT_FDCWD/) {
    count(args ~ /AT_SYMLINK_NOFOLLOW/ ? "path-lstat" : "target-stat", 0)
  } else if (name == "newfstatat") {
    if (kind == "zone") count("zone", 0)
    else if (fd == last_open_fd) count("open-fstat", 0)
    else if (kind == "index") count("index-size", 0)
    else if (kind == "new-bulletin") count("new-fstat", 0)
    else count("fstat:" kind, 0)
  } else if (name == "openat") {
    target_kind = file_kind(quoted_arg(args))
    if (target_kind == "other") target_kind = "bulletin"
    if (args ~ /O_DIRECTORY/) {
      opened_role = args ~ /O_NONBLOCK/ ? "dir-scan" : "dir-sync"
      count(opened_role, 0)
      if (value >= 0) fd_role[value] = opened_role
    } else {
      count(target_kind == "zone" ? "zone" : "open:" target_kind, 0)
    }
    if (value >= 0) this_open_fd = value
  } else if (kind == "zone") {
    count("zone", (name == "read" || name == "pread64") && value > 0 ? value : 0)
  } else if (name == "read" || name == "pread64") {
    if (value == 0) count("eof-read", 0)
    else if (kind == "data" && value == record_length) count("read:record", value)
    else if (kind == "data") count("read:data-header", value)
    else if (kind == "index" && value == node_size) count("read:index-node", value)
    else if (kind == "index") count("read:index-header", value)
    else count("read:" kind, value)
  } else if (name == "write" || name == "pwrite64") {
    if (kind == "data" || kind == "index" || kind == "lock") count("header-write", 0)
    else count("write:" kind, 0)
  } else if (name == "close") {
    count("close:" kind, 0)
  } else if (name == "brk" || name == "mmap" || name == "munmap") {
    count("heap", 0)
  } else {
    count(name, 0)
  }
  last_open_fd = this_open_fd
}

END {
  for (i = 1; i <= kinds; ++i) {
    split(order[i], part, SUBSEP)
    printf "%s\t%s\t%d\t%d\n", part[1], part[2], calls[order[i]], read_bytes[order[i]]
  }
}
