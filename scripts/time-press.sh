#!/usr/bin/env bash
# Times a press of "Calculation" in psicloud's condition window: 4f_xyz at a
# resolution (default 200), from the click to the last moment the program
# works on the dot picture, read off a light perf profile on the wall clock.
# Then one screenshot of the output window checks that the dots show (its
# colours are printed; an empty picture has a handful). The program is
# watched without taking a core from it: the script waits until the
# program's CPU time stands still rather than polling the screen.
#
#   scripts/time-press.sh build/psicloud [RESOLUTION]
#   SECOND=1 scripts/time-press.sh ...   presses once, then ReTry, and times
#                                        a second press (the table is reused)
#
# Needs an X display of at least 1400x950 (Xvfb :99 -screen 0 1400x950x24,
# then DISPLAY=:99) and xdotool, ImageMagick and linux-perf. The clicks
# go to the window's fixed layout: the 4f_xyz button, the resolution field
# and "Calculation" of the condition window, "ReTry" of the output window.
set -uo pipefail
bin=${1:?the psicloud program}
resolution=${2:-200}
: "${DISPLAY:?an X display, such as Xvfb :99 -screen 0 1400x950x24}"
home=$(mktemp -d)
trap 'rm -rf "$home" "$home.perf"' EXIT
HOME=$home "$bin" >/dev/null 2>&1 &
pid=$!
xdotool search --sync --name '^Psicloud$' >/dev/null
sleep 1
xdotool mousemove 547 237 click 1 # 4f_xyz
sleep 0.3
xdotool mousemove 192 397 click --repeat 3 1 # the resolution field, its text selected
xdotool type --delay 30 "$resolution"
sleep 0.5

settled() {
  window=$(xdotool search --sync --name '^Atomic Orbital$' | head -1)
  local previous=-1 still=0 cpu
  while [ $still -lt 2 ]; do
    sleep 0.2
    cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    if [ "$cpu" = "$previous" ]; then still=$((still + 1)); else still=0; fi
    previous=$cpu
  done
  colours=$(import -window "$window" -crop 400x400+100+100 +repage -format '%k' info: 2>/dev/null)
}

if [ -n "${SECOND:-}" ]; then
  xdotool mousemove 140 447 click 1 # Calculation
  settled
  sleep 0.5
  xdotool mousemove 549 756 click 1 # ReTry: the conditions again, as they were
  sleep 1.5
fi
perf record -q -F 499 --clockid=CLOCK_REALTIME -o "$home.perf" -p "$pid" >/dev/null 2>&1 &
perf_pid=$!
sleep 0.5
t0=$(date +%s.%N)
xdotool mousemove 140 447 click 1 # Calculation
settled
kill -INT "$perf_pid"
wait "$perf_pid" 2>/dev/null
t1=$(perf script -i "$home.perf" -F time,ip,sym 2>/dev/null |
  grep -E 'DotPainter|ProjectedAhead|draw_run|CountingSort' | tail -1 | awk '{print $1}' | tr -d :)
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "press to the last drawing work: $(echo "$t1 - $t0" | bc) s (${colours:-?} colours shown)"
