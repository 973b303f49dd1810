#!/usr/bin/env bash
# The program reader against gdb-multiarch on one program (default: the unpacked kernel image of
# the build tree), paired: every round runs the project's driver and gdb one right after the
# other, each under /usr/bin/time. Prints the median wall time and peak resident size of each
# side and their ratios (project / gdb) for:
#   load      the load alone (gdb: the file given, no command)
#   answers   load, then the line of start_kernel and the variables of schedule
#   frame     load, then the innermost frame at PC (default: 8 bytes into schedule). Without a
#             target neither side can walk the stack: both answer what a frame needs statically
#             (function, line, scope; the project also runs the frame rules of the PC).
#   symbols   load, then every function and global variable as the symbol views list them,
#             against gdb's peak for the two answers (the bound the symbol views must keep)
#   alias     load, then the address of a name only the symbol table holds (default
#             sys_getresuid16, an alias the linker made; NAME names another), against gdb's
#             "info address"
#   missing   load, then the address of a name nothing holds, against gdb's "info address"
#
# usage: [NAME=name] bench/program_load_vs_gdb.sh [PROGRAM [ROUNDS [PC]]]
# The build tree must hold bench/program_query_driver (cmake --build build --target
# program_query_driver), or DRIVER names another build of it (to compare two versions);
# PROGRAM defaults to build/sh4-vmlinux-6.1, unpacked from ../shared/data/sh4-vmlinux-6.1.xz when
# missing. The driver ends without unloading the program; gdb's symbol tables also go with its
# process.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
driver=${DRIVER:-$root/build/bench/program_query_driver}
program=${1:-$root/build/sh4-vmlinux-6.1}
rounds=${2:-5}
pc=${3:-}
alias=${NAME:-sys_getresuid16}

if [ ! -x "$driver" ]; then
  echo "missing $driver: cmake --build build --target program_query_driver" >&2
  exit 1
fi
if [ ! -f "$program" ] && [ "$program" = "$root/build/sh4-vmlinux-6.1" ]; then
  xz -dc "$root/../shared/data/sh4-vmlinux-6.1.xz" >"$program.partial"
  mv "$program.partial" "$program"
fi
if [ -z "$pc" ]; then
  schedule=$(sh4-linux-gnu-nm "$program" | awk '$3 == "schedule" && !found { print $1; found = 1 }')
  pc=$(printf '0x%x' $((0x${schedule:-0} + 8)))
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure, median and column_median.
source "$(dirname "$0")/paired-runs.sh"

for ((round = 0; round < rounds; ++round)); do
  measure load_tevrin "$driver" load "$program"
  measure load_gdb gdb-multiarch -q -batch -nx "$program"
  measure answers_tevrin "$driver" answers "$program"
  measure answers_gdb gdb-multiarch -q -batch -nx -ex 'info line start_kernel' -ex 'info scope schedule' "$program"
  measure frame_tevrin "$driver" frame "$program" "$pc"
  measure frame_gdb gdb-multiarch -q -batch -nx -ex "info symbol $pc" -ex "info line *$pc" -ex "info scope *$pc" "$program"
  measure symbols_tevrin "$driver" symbols "$program"
  measure alias_tevrin "$driver" name "$program" "$alias"
  measure alias_gdb gdb-multiarch -q -batch -nx -ex "info address $alias" "$program"
  measure missing_tevrin "$driver" name "$program" no_such_name_anywhere
  measure missing_gdb bash -c 'gdb-multiarch -q -batch -nx -ex "info address no_such_name_anywhere" "$1"; true' - "$program"
done

echo "program: $program"
echo "rounds: $rounds (paired), frame PC: $pc"
echo "project answers:"
sed 's/^/  /' "$work/answers_tevrin.out" "$work/frame_tevrin.out" "$work/symbols_tevrin.out" \
  "$work/alias_tevrin.out" "$work/missing_tevrin.out"
printf '%-8s %10s %10s %8s %12s %12s %8s\n' row "time(s)" "gdb(s)" ratio "peak(MiB)" "gdb(MiB)" ratio
row() {
  local name=$1 against=$2
  local t g m n
  t=$(column_median "${name}_tevrin" 1)
  g=$(column_median "${against}_gdb" 1)
  m=$(column_median "${name}_tevrin" 2)
  n=$(column_median "${against}_gdb" 2)
  awk -v name="$name" -v t="$t" -v g="$g" -v m="$m" -v n="$n" 'BEGIN {
    printf "%-8s %10.2f %10.2f %8.2f %12.1f %12.1f %8.2f\n", name, t, g, (g > 0 ? t / g : 0), m / 1024, n / 1024, (n > 0 ? m / n : 0)
  }'
}
row load load
row answers answers
row frame frame
row symbols answers
row alias alias
row missing missing
echo "(symbols: the project listing every function and global variable against gdb's two answers)"
