#!/usr/bin/env bash
# Takes the README's pictures from the real debugger, started as scripts/run starts it (the
# simulated probe with the demo program, the debugger with the demo settings, both run from the
# project folder), on a 1100x760 X screen driven with keys and mouse clicks as a user gives them.
#
# Tools: xvfb-run (xvfb, xauth), openbox, xdotool, and build/bin/tevrin-grab-screen for the
# pictures. Build first (cmake --build build). Writes docs/tevrin-*.png; pass a folder to write
# the pictures there instead. The clicks are placed for the layout of a fresh settings file on
# this screen size; after a layout change, look at each picture and move the clicks with it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(cd "${1:-$root/docs}" && pwd)
for tool in xvfb-run openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "take-pictures: $tool is not installed" >&2; exit 1; }
done

if [ -z "${TEVRIN_PICTURES_SCREEN:-}" ]; then
  exec env TEVRIN_PICTURES_SCREEN=1 xvfb-run -a -s "-screen 0 1100x760x24" "$0" "$out"
fi

bin="$root/build/bin"
port="${TEVRIN_PROBE_PORT:-50060}"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# --- Input as a user gives it ----------------------------------------------------------------------
pause() { sleep "${1:-0.5}"; }
click() { xdotool mousemove "$1" "$2" click 1; pause "${3:-0.5}"; }
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 120 1; pause "${3:-0.8}"; }
right_click() { xdotool mousemove "$1" "$2" click 3; pause 0.6; }
press() { xdotool key "$@"; pause; }
# A drag of a splitter or pane edge from one point to another, in steps.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1 sleep 0.3 mousemove $(((${1} + ${3}) / 2)) $(((${2} + ${4}) / 2)) \
    sleep 0.2 mousemove "$3" "$4" sleep 0.3 mouseup 1
  pause
}
# Replaces the text of a field (a combo's edit, the address of a dialog) and ends it with Enter.
type_into() { xdotool mousemove "$1" "$2" click --repeat 3 --delay 80 1; xdotool key ctrl+a; xdotool type "$3"; press Return; }
run_to_stop() { press "$1"; pause 2; }
# The window with that title, waited for up to 10 s.
window_named() {
  local tries
  for tries in $(seq 50); do
    xdotool search --name "^$1\$" 2>/dev/null | head -1 | grep . && return 0
    sleep 0.2
  done
  echo "take-pictures: no window \"$1\"" >&2
  return 1
}
shot() {
  xdotool mousemove "${2:-1000}" "${3:-750}"
  pause 0.5
  "$bin/tevrin-grab-screen" "$out/$1.png"
  echo "took $1.png"
}

# --- The single-core demo, as scripts/run starts it --------------------------------------------------
start_debugger() {  # board cpu endian program [key-code [shared]]
  local board=$1 settings="$work/Tevrin-$port.tvi"
  shift
  rm -f "$settings"
  "$bin/tevrin-probesim" --board "$board" --port "$port" --load "$3" --boot-table >"$work/sim.log" 2>&1 &
  simulator=$!
  pids+=($simulator)
  "$bin/tevrin-demo-settings" "$settings" "$port" "$@"
  TEVRIN_SETTINGS_FILE="$settings" "$bin/tevrin" -F "$settings" >"$work/tevrin.log" 2>&1 &
  debugger=$!
  pids+=($debugger)
  pause 6
}
stop_debugger() {
  kill "$debugger" "$simulator" 2>/dev/null || true
  wait "$debugger" "$simulator" 2>/dev/null || true
  port=$((port + 1))
}

cd "$root"
start_debugger sh4-big 4Big big tests/fixtures/sh/be_O0
main=$(window_named "Tevrin - tests/fixtures/sh/be_O0")
# The whole window on the screen, its title bar too.
xdotool windowsize "$main" 1100 732
xdotool windowmove "$main" 0 24
pause 1
drag 733 620 480 620 # Log narrower, Peripheral wider
shot tevrin-main-window

# Functions: main.c opened, main shown; breakpoints on lines 36 and 39; Run stops on 36.
double_click 68 121
click 80 139 1
click 228 265
click 228 307
run_to_stop F5
# The timer unit: the code view shorter, TMU opened, TCOR0, TCNT0 and TCR0 read active, channel 0
# started by writing 01 into TSTR; Run to line 39 counts it down.
drag 550 530 550 380
click 495 467 0.8
for y in 521 539 557; do click 536 "$y" 0.4; done
click 565 503 0.4
click 700 503
xdotool type 01
press Return
run_to_stop F5
click 515 557
shot tevrin-peripherals 1000 600

# Watch: total and chain added from the code view's menu, global_counter and global_shape from
# the Watch pane's Global window; chain and chain[0] opened; two steps change total.
click 31 719 0.4
right_click 282 279
click 360 289
right_click 415 279
click 470 289
for row in 271 341; do
  right_click 100 600
  click 152 564 1
  double_click 400 "$row"
done
drag 480 550 640 550
click 12 443
click 33 457
press F9
pause 1
press F9
pause 1
shot tevrin-watch 200 650

# Memory 1 on the stack and a floating Memory 2 on global_shape (Word), stopped at a new
# breakpoint on line 50; a step writes w.whole into the stack.
click 780 719
drag 640 550 330 550
xdotool mousemove 180 32 click 1
pause
xdotool mousemove 230 53
pause
xdotool mousemove 460 53 sleep 0.2 mousemove 460 75 click 1
pause 1
memory2=$(window_named "Memory 2")
xdotool windowsize "$memory2" 665 150
xdotool windowmove "$memory2" 215 100
pause
type_into 310 134 8C002510
type_into 480 134 30
click 640 134
press Down Return
click 730 134 1
click 228 279
run_to_stop F5
type_into 430 417 8C0024E0
type_into 600 417 40
press F9
pause 1
click 168 719 # the Log in front of the narrowed Watch pane
shot tevrin-memory-panes

# A nested stop: Reset, a breakpoint on factorial's "return 1" in util.c, three runs; the Call
# Stack shows the recursion and a click selects main's frame.
click 871 110
press ctrl+F1
pause 2
double_click 68 193
click 100 247 0.8
click 228 363
for run in 1 2 3; do run_to_stop F5; done
click 103 719 0.6
click 30 499 1
shot tevrin-call-stack

# The same stop with the Watch pane beside Memory 1 and the Call Stack floating.
click 305 393 1
callstack=$(window_named "Call Stack")
xdotool windowsize "$callstack" 330 170
xdotool windowmove "$callstack" 760 530
pause
click 31 719 0.8
drag 330 560 505 560
shot tevrin-breakpoint-stop 1000 300

# A data-write break on global_counter: one hard instruction break removed (both channels were
# in use), the break added from the Breakpoints pane's menu, two runs up to its stop in bump, its
# Setup dialog opened.
click 1081 540
click 555 719
click 560 429 0.3
press Delete
right_click 700 600
click 745 390 1
xdotool key ctrl+a
xdotool type 8C0014E4
pause 1
# Hard Break is already ticked: the dialog offers it while a channel is free.
click 473 318
click 447 341
click 634 318
click 600 340
click 473 366
click 428 433
click 581 488 1
run_to_stop F5
run_to_stop F5
right_click 560 471
click 610 503 1
xdotool windowmove "$(window_named "Setup Breakpoint")" 540 95
pause
shot tevrin-breakpoints 1000 650
click 827 355

# Mix listing at the breakpoint on line 39 after a Reset, the code view taller again.
press ctrl+F1
pause 2
run_to_stop F5
right_click 600 250
click 638 328 1
drag 550 379 550 540
shot tevrin-code-view 1000 700

# Back to Source; the Execution menu open.
right_click 600 250
click 645 306 1
click 123 32 0.7
shot tevrin-menus 123 32
press Escape

# All View Font at 11 points, Memory 2 floating again; the Log and Peripheral tabs in front.
click 180 32
click 235 343 1.2
click 730 314 0.3
click 660 526 1.2
click 180 32
xdotool mousemove 230 53
pause 0.6
xdotool mousemove 460 53 sleep 0.2 mousemove 460 75 click 1
pause 1.2
click 84 719 0.4
click 833 719 0.6
shot tevrin-toolbars 1000 760

# --- The two-core board ---------------------------------------------------------------------------
# The demo program shared by both cores; CPU1's window shown by Master Control's CPU1 Window
# button, the two windows overlapping; a breakpoint on main.c line 39 in CPU0's window; Master
# Control floated and Master Run: CPU0 stops at the breakpoint, CPU1 at the program's end.
stop_debugger
start_debugger sh4a-dual 4ADual little tests/fixtures/sh/le_O0 5EC0DE01 shared
cpu0=$(window_named "Tevrin\[CPU0\] - tests/fixtures/sh/le_O0")
click 897 53 1.5
cpu1=$(window_named "Tevrin\[CPU1\] - tests/fixtures/sh/le_O0")
xdotool windowsize "$cpu0" 700 690
xdotool windowmove "$cpu0" 0 24
xdotool windowsize "$cpu1" 700 690
xdotool windowmove "$cpu1" 400 70
pause 1
xdotool windowactivate "$cpu0"
pause 1
double_click 68 121
click 80 139 1
click 228 293
double_click 629 57 1
click 676 80 2.5
xdotool windowmove "$(window_named "Master Control")" 720 600
pause
shot tevrin-dual-core 1000 740
