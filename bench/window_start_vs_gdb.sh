#!/usr/bin/env bash
# A large program in the window against gdb-multiarch, paired: every round runs the project's side
# and gdb's one right after the other. Prints the median of each side and their ratios
# (project / gdb) for:
#   window    the real tevrin under xvfb-run with PROGRAM as its program (its settings file names
#             it; a simulated little-endian SH-4A probe to link to): from the start of the process
#             to the Functions pane filled, and the window's peak resident size; against gdb's
#             load + `info line start_kernel`. The window runs with a session message bus and a
#             window manager, as on a desktop (dbus-daemon and openbox, when installed); the window
#             manager also keeps the X server from resetting between rounds, which a desktop's
#             server never does (a reset makes its screen memory afresh, and the next window's first
#             picture would pay for every new page of it). "Filled" is the first paint of the pane that showed
#             a row for every unit of the program (its time from the test probe, which counts the
#             tree's top-level rows at each paint).
#             A unit's functions come as the symbol walk reaches it, or at once when the user
#             opens it.
#   walked    the same start to the symbol walk done (every unit's functions in the pane, the
#             Global and Symbol lists ready, "Reading symbols" gone from the status bar), against
#             the same gdb run. Beside it the longest event-loop turn while the walk ran (the
#             test probe's 20 ms poll kept waiting): from the turn in which the program's units
#             came into the pane (those ending after the last dump without them) to the walk done;
#             the longest turn of the start before that (window built, first paint) is printed
#             apart.
#   first     load into the program slot + the first answers a user asks (the line of start_kernel,
#             panic_timeout's type and address, the function at 8 bytes into schedule; in a generated
#             program its own names) against gdb's
#             `info line`, `whatis`, `info address`, `info symbol`; time and peak memory
#   missing   load + a global variable no unit defines, against gdb's `whatis` of it
#   symbols   load + every function, global variable and label the three list panes show (one
#             walk), against sh4-linux-gnu-nm
# then the same "window" and "first" rows at generated program sizes (SIZES units of FUNCTIONS
# functions each, made once into build/bench-programs), so that the growth shows; the largest
# default size, 450 units, is a program just under 4 MiB of .debug_info (4.14 MB).
#
# usage: bench/window_start_vs_gdb.sh [PROGRAM [ROUNDS]]
#   PROGRAM defaults to build/sh4-vmlinux-6.1 (unpacked from ../shared/data/sh4-vmlinux-6.1.xz);
#   SIZES (default "100 200 300 450", empty: none), FUNCTIONS (default 200), SIZE_ROUNDS
#   (default 3). Making a program the first time takes a few minutes at the largest size.
#   WINDOW_MANAGER=none starts the window without a window manager (the X server then resets
#   between rounds).
# Needs build/bin/tevrin, tevrin-probesim, tevrin-demo-settings and build/bench/program_query_driver
# (BIN and DRIVER name other builds of them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${BIN:-$root/build/bin}
driver=${DRIVER:-$root/build/bench/program_query_driver}
program=${1:-$root/build/sh4-vmlinux-6.1}
rounds=${2:-5}
sizes=${SIZES-100 200 300 450}
functions=${FUNCTIONS:-200}
size_rounds=${SIZE_ROUNDS:-3}

for tool in "$bin/tevrin" "$bin/tevrin-probesim" "$bin/tevrin-demo-settings" "$driver"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool: cmake --build build --target tevrin tevrin-probesim tevrin-demo-settings program_query_driver" >&2
    exit 1
  fi
done
if [ ! -f "$program" ] && [ "$program" = "$root/build/sh4-vmlinux-6.1" ]; then
  xz -dc "$root/../shared/data/sh4-vmlinux-6.1.xz" >"$program.partial"
  mv "$program.partial" "$program"
fi

work=$(mktemp -d)
window_manager=
trap 'if [ -n "$window_manager" ]; then kill "$window_manager" 2>/dev/null; fi; rm -rf "$work"' EXIT
if [ -n "${DISPLAY:-}" ] && [ "${WINDOW_MANAGER:-}" != none ] && command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  window_manager=$!
  sleep 0.5
fi

# A generated program: UNITS units of FUNCTIONS functions each, every function with a line of its
# own, a global of a structure type per unit and a call into the next unit.
generate() {
  local units=$1 out=$2 dir
  dir=$(dirname "$out")/src-$units
  mkdir -p "$dir"
  for ((u = 0; u < units; ++u)); do
    {
      echo "struct shape_$u { int id; short parts[4]; const char *name; struct shape_$u *next; };"
      echo "struct shape_$u global_shape_$u = { $u, { 1, 2, 3, 4 }, \"unit $u\", 0 };"
      echo "static int counter_$u;"
      echo "int unit_call_$(((u + 1) % units))(int x);"
      for ((f = 0; f < functions; ++f)); do
        echo "int unit_${u}_function_$f(int x)"
        echo "{"
        echo "    counter_$u += x * $f;"
        echo "    return global_shape_$u.parts[x & 3] + counter_$u;"
        echo "}"
      done
      echo "int unit_call_$u(int x) { return x > 0 ? unit_call_$(((u + 1) % units))(x - 1) : counter_$u; }"
    } >"$dir/unit_$u.c"
  done
  echo "int unit_call_0(int x); void start_kernel(void) { unit_call_0(3); } void _start(void) { start_kernel(); }" \
    >"$dir/start.c"
  # As the test fixtures are built: DWARF 2, linked at the start of the board's memory.
  (cd "$dir" && ls ./*.c | xargs -P 3 -n 8 sh4-linux-gnu-gcc -gdwarf-2 -O1 -ffreestanding -fno-builtin \
    -fno-asynchronous-unwind-tables -c)
  sh4-linux-gnu-gcc -nostdlib -static -Wl,--build-id=none -Wl,--no-warn-rwx-segments \
    -Wl,-T,"$root/tests/fixtures/sh/fixture.ld" -o "$out.partial" "$dir"/*.o -lgcc
  rm -rf "$dir"
  mv "$out.partial" "$out"
}

# window PROGRAM UNITS: one start of the window; appends "seconds kilobytes longest-turn-ms" to
# $work/window.
window() {
  python3 - "$1" "$2" "$bin" "$work" <<'EOF'
import os, shutil, signal, socket, subprocess, sys, time
program, units, bin_dir, work = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
run = os.path.join(work, "run")
probe = os.path.join(run, "probe")
os.makedirs(probe, exist_ok=True)
with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
settings = os.path.join(run, "bench.tvi")
if os.path.exists(settings):
    os.remove(settings)
subprocess.run([os.path.join(bin_dir, "tevrin-demo-settings"), settings, str(port), "4ALittle", "little", program],
               check=True, stdout=subprocess.DEVNULL)
sim = subprocess.Popen([os.path.join(bin_dir, "tevrin-probesim"), "--board", "sh4a-little", "--port", str(port)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
# A desktop session has its message bus running (the toolkit's accessibility bridge looks for it
# when the first control is made; without one the bus library tries to start one and waits).
bus = None
env = dict(os.environ, TEVRIN_SETTINGS_FILE=settings, TEVRIN_TEST_PROBE=probe)
if shutil.which("dbus-daemon"):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
time.sleep(0.3)
timing = os.path.join(run, "time")
start = time.monotonic_ns()
shell = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", timing, os.path.join(bin_dir, "tevrin"), "-F", settings],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def ask():
    reply = os.path.join(probe, "reply")
    if os.path.exists(reply):
        os.remove(reply)
    with open(os.path.join(probe, "request.part"), "w") as f:
        f.write("dump\n")
    os.rename(os.path.join(probe, "request.part"), os.path.join(probe, "request"))
    for _ in range(2000):
        if os.path.exists(reply):
            with open(reply) as f:
                text = f.read()
            os.remove(reply)
            return text
        time.sleep(0.005)
    return ""

filled = None
walked = None
first_rows = None
no_rows = None
longest = 0.0
before = 0.0
reading = False
deadline = time.time() + 120
while time.time() < deadline:
    text = ask()
    rows, status, painted_rows, first_at_rows, in_tree, gaps = 0, "", -1, 0, False, []
    for line in text.split("\n"):
        fields = line.split("\t")
        if fields[0] == "W":
            in_tree = fields[1] == "CFunctionTreeCtrl"
            if fields[2] == "statusMessage":
                status = fields[8] if len(fields) > 8 else ""
        elif fields[0] == "R" and in_tree and fields[1] == "0":
            rows += 1
        elif fields[0] == "P" and fields[1] == "Functions" and len(fields) > 5:
            painted_rows = int(fields[4])
            first_at_rows = int(fields[5])
        elif fields[0] == "J":
            gaps.append((int(fields[1]), int(fields[2])))
    if rows > 0 and first_rows is None:
        first_rows = time.monotonic_ns()
    if rows == 0:
        no_rows = time.monotonic_ns()
    if filled is None and rows >= units and painted_rows >= units:
        filled = first_at_rows
    # The walk shows its progress in the status bar from its first slice on.
    reading = reading or status.startswith("Reading symbols")
    if filled is not None and reading and not status.startswith("Reading symbols"):
        walked = time.monotonic_ns()
        # The turns that ended after the last dump without the program's units: the one in which
        # they came (the program shown, the walk started) and every later one until the walk was
        # done. Those of the start before it are told apart.
        begin = no_rows if no_rows is not None else start
        turns = [gap for at, gap in gaps if begin < at <= walked + 20_000_000]
        longest = max(turns) / 1e6 - 20 if turns else 0.0
        earlier = [gap for at, gap in gaps if at <= begin]
        before = max(earlier) / 1e6 - 20 if earlier else 0.0
        break
    time.sleep(0.01)
child = subprocess.run(["pgrep", "-P", str(shell.pid)], capture_output=True, text=True).stdout.split()
for pid in child:
    os.kill(int(pid), signal.SIGTERM)
shell.wait()
sim.terminate()
sim.wait()
if bus is not None:
    bus.terminate()
    bus.wait()
if filled is None or walked is None:
    sys.exit("the Functions pane was not filled in time")
with open(timing) as f:
    kilobytes = [l for l in f.read().split("\n") if l.strip().isdigit()][-1]
with open(os.path.join(work, "window"), "a") as f:
    f.write("%.3f %s %.1f %.1f\n" % ((filled - start) / 1e9, kilobytes, max(longest, 0.0), max(before, 0.0)))
with open(os.path.join(work, "walked"), "a") as f:
    f.write("%.3f %s\n" % ((walked - start) / 1e9, kilobytes))
EOF
}

# measure, median and column_median.
source "$(dirname "$0")/paired-runs.sh"

row() {
  local label=$1 ours=$2 theirs=$3
  local t g m n
  t=$(column_median "$ours" 1)
  g=$(column_median "$theirs" 1)
  m=$(column_median "$ours" 2)
  n=$(column_median "$theirs" 2)
  awk -v name="$label" -v t="$t" -v g="$g" -v m="$m" -v n="$n" 'BEGIN {
    printf "%-22s %9.3f %9.3f %7.2f %11.1f %11.1f %7.2f\n", name, t, g, (g > 0 ? t / g : 0), m / 1024, n / 1024, (n > 0 ? m / n : 0)
  }'
}
header() {
  printf '%-22s %9s %9s %7s %11s %11s %7s\n' row "time(s)" "gdb(s)" ratio "peak(MiB)" "gdb(MiB)" ratio
}

# rounds PROGRAM N: the paired rounds of the window and the first answers.
rounds() {
  local prog=$1 n=$2 units schedule pc global=panic_timeout
  units=$("$driver" -p symbols "$prog" | awk '{ print $1 }')
  # The kernel's schedule and panic_timeout; a generated program's own function and global.
  schedule=$(sh4-linux-gnu-nm "$prog" | awk '($3 == "schedule" || $3 == "unit_1_function_5") && !found { print $1; found = 1 }')
  pc=$(printf '0x%x' $((0x${schedule:-0} + 8)))
  if ! sh4-linux-gnu-nm "$prog" | awk '$3 == "panic_timeout" { found = 1 } END { exit !found }'; then
    global=global_shape_0
  fi
  rm -f "$work"/window "$work"/walked "$work"/line_gdb "$work"/first_tevrin "$work"/first_gdb "$work"/missing_tevrin \
    "$work"/missing_gdb "$work"/symbols_tevrin "$work"/symbols_nm
  for ((round = 0; round < n; ++round)); do
    window "$prog" "$units"
    measure line_gdb gdb-multiarch -q -batch -nx -ex 'info line start_kernel' "$prog"
    measure first_tevrin "$driver" -p first "$prog" start_kernel "$global" "$pc"
    measure first_gdb gdb-multiarch -q -batch -nx -ex 'info line start_kernel' -ex "whatis $global" \
      -ex "info address $global" -ex "info symbol $pc" "$prog"
    if [ "${3:-}" = all ]; then
      measure missing_tevrin "$driver" -p missing "$prog" no_such_global_anywhere
      # gdb's answer is an error: its exit status is not a failure of the run.
      measure missing_gdb bash -c 'gdb-multiarch -q -batch -nx -ex "whatis no_such_global_anywhere" "$1"; true' - "$prog"
      measure symbols_tevrin "$driver" -p symbols "$prog"
      measure symbols_nm sh4-linux-gnu-nm "$prog"
    fi
  done
}

echo "machine load (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "window manager: $([ -n "$window_manager" ] && echo openbox || echo none)"
echo "program: $program, rounds: $rounds (paired)"
rounds "$program" "$rounds" all
echo "project answers:"
sed 's/^/  /' "$work/first_tevrin.out" "$work/missing_tevrin.out" "$work/symbols_tevrin.out"
header
row "window to Functions" window line_gdb
row "window, walk done" walked line_gdb
row "first answers" first_tevrin first_gdb
row "missing global" missing_tevrin missing_gdb
row "every symbol (vs nm)" symbols_tevrin symbols_nm
echo "longest event-loop turn while the symbols were read: $(column_median window 3) ms (median of the rounds)"
echo "longest event-loop turn of the start before the program showed: $(column_median window 4) ms"
echo "per round (window s, walk done s, gdb s, longest turn while read ms, longest turn of the start ms):"
paste -d' ' <(awk '{ print $1 }' "$work/window") <(awk '{ print $1 }' "$work/walked") \
  <(awk '{ print $1 }' "$work/line_gdb") <(awk '{ print $3, $4 }' "$work/window") | sed 's/^/  /'

for units in $sizes; do
  generated=$root/build/bench-programs/units-$units-$functions
  if [ ! -f "$generated" ]; then
    mkdir -p "$(dirname "$generated")"
    generate "$units" "$generated"
  fi
  info=$(sh4-linux-gnu-readelf -S -W "$generated" | awk '{ for (i = 1; i < NF; ++i) if ($i == ".debug_info") print $(i + 4) }')
  info=$(awk -v b=$((0x$info)) 'BEGIN { printf "%.2f MB (%.2f MiB) .debug_info", b / 1e6, b / 1048576 }')
  echo
  echo "generated program: $units units of $functions functions ($info), rounds: $size_rounds (paired)"
  rounds "$generated" "$size_rounds"
  header
  row "window to Functions" window line_gdb
  row "window, walk done" walked line_gdb
  row "first answers" first_tevrin first_gdb
  echo "longest event-loop turn while the symbols were read: $(column_median window 3) ms"
done
