# Sourced by the paired benchmarks against gdb: each run's time and peak size, and the median of
# the runs. Needs $work, the benchmark's scratch folder.

# measure NAME COMMAND...: appends "seconds kilobytes" to $work/NAME; the command's output goes to
# $work/NAME.out (the last run's). The seconds are the wall time of the command alone, to the
# millisecond, and the kilobytes its peak resident size (time's elapsed figure counts only in
# hundredths of a second).
measure() {
  local name=$1
  shift
  if ! python3 -c '
import resource, subprocess, sys, time
begin = time.monotonic()
status = subprocess.call(sys.argv[2:], stdout=sys.stdout, stderr=sys.stderr)
seconds = time.monotonic() - begin
with open(sys.argv[1], "w") as f:
    f.write("%.3f %d\n" % (seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(status)
' "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "failed: $*" >&2
    cat "$work/$name.err" >&2
    exit 1
  fi
  cat "$work/$name.time" >>"$work/$name"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# column_median NAME COLUMN: the median of one column of $work/NAME.
column_median() {
  awk -v c="$2" '{ print $c }' "$work/$1" | median
}
