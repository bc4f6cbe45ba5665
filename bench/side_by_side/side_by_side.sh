#!/usr/bin/env bash
# Side-by-side figures of kestra, skyvane and tncsim against picocom, a plain
# serial terminal, each program in its own 80 x 25 tmux server, printed with
# their ratios (nothing is asserted):
#   receive  CPU to receive and show text lines from a pty (program, and program
#            plus its tmux server), and how long after the data's end the last
#            line is on the screen;
#   idle     wake-ups (context switches of every thread, from /proc) and CPU over
#            an idle stretch;
#   rss      resident size in tty mode, and in window mode under Xvfb (medians);
#   startup  time from start to the full first screen.
# CPU is read from /proc (utime + stime, in clock ticks), not wall time, as the
# machine may be busy. Every wait is bounded.
#
#   bench/side_by_side/side_by_side.sh [BUILD_DIR] [receive|idle|rss|startup ...]
#
# BUILD_DIR defaults to build/release; env REPEAT (3), LINES (26800, 2144000
# bytes), IDLE_SECONDS (10). Needs picocom, tmux and Xvfb (scripts/deps --bench).
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$top/build/release}"
[ $# -gt 0 ] && shift
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(receive idle rss startup)
repeat="${REPEAT:-3}"
lines="${LINES:-26800}"
idle_seconds="${IDLE_SECONDS:-10}"
hz="$(getconf CLK_TCK)"

"$top/scripts/deps" --bench >&2 || exit 1
feed="$build/bench/side_by_side/pty_feed"
kestra="$build/kestra/app/kestra"
skyvane="$build/skyvane/skyvane"
tncsim="$build/tncsim/tncsim"
for program in "$feed" "$kestra" "$skyvane" "$tncsim"; do
  [ -x "$program" ] || { echo "missing $program: build $build first" >&2; exit 1; }
done

work="$(mktemp -d /tmp/sbsXXXXXX)"
xvfb_pid=""
cleanup() {
  for socket in "$work"/*.sock; do
    [ -e "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  jobs -p | while read -r job; do kill "$job" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
# CPU ticks of a process, all its threads included.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# Context switches of every thread of a process.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# tmux NAME COMMAND...: a private tmux server for one program.
tmx() { local name="$1"; shift; TERM=xterm-256color tmux -S "$work/$name.sock" -f /dev/null "$@"; }
start_in_tmux() {  # NAME COMMAND
  tmx "$1" new-session -d -x 80 -y 25 -s main "exec $2" || return 1
  tmx "$1" set-option -t main remain-on-exit on >/dev/null 2>&1
}
server_pid() { tmx "$1" display-message -p -t main '#{pid}'; }
pane_pid() { tmx "$1" display-message -p -t main '#{pane_pid}'; }
screen() { tmx "$1" capture-pane -p -t main; }
stop_tmux() { tmx "$1" kill-server 2>/dev/null; }
# wait_for NAME TEXT SECONDS: polls the screen every 5 ms.
wait_for() {
  local deadline=$(($(now_ns) + $3 * 1000000000))
  while [ "$(now_ns)" -lt "$deadline" ]; do
    screen "$1" | grep -qF -- "$2" && return 0
    sleep 0.005
  done
  return 1
}

# The far end of a pty: feed_start NAME LINES; leaves the link at $work/NAME.pty.
feed_start() {
  mkfifo "$work/$1.ctl"
  "$feed" "$work/$1.pty" "$work/$1.done" "$2" <"$work/$1.ctl" &
  eval "exec {feed_fd}>\"$work/$1.ctl\""
  for _ in $(seq 200); do [ -L "$work/$1.pty" ] && return 0; sleep 0.01; done
  return 1
}
feed_stop() { eval "exec ${feed_fd}>&-"; wait 2>/dev/null; rm -f "$work/$1.ctl" "$work/$1.done"; }

# What each program is started with on a pty, and what its full first screen shows.
command_for() {  # PROGRAM PTY
  case "$1" in
    kestra) echo "$kestra --display tty --com3 $2" ;;
    picocom) echo "picocom --nolock --noreset -b 9600 $2" ;;
  esac
}
ready_text() {
  case "$1" in
    kestra) echo "Alt-Q ends the program" ;;
    picocom) echo "Terminal ready" ;;
  esac
}

# One receive run; prints "program_ticks total_ticks lag_ms".
receive_once() {  # PROGRAM
  local name="rx-$1"
  feed_start "$name" "$lines" || { echo "no pty" >&2; return 1; }
  start_in_tmux "$name" "$(command_for "$1" "$work/$name.pty")"
  if ! wait_for "$name" "$(ready_text "$1")" 10; then
    echo "$1 did not start:" >&2; screen "$name" >&2; stop_tmux "$name"; feed_stop "$name"; return 1
  fi
  sleep 0.5
  local program server
  program="$(pane_pid "$name")"
  server="$(server_pid "$name")"
  local p0 s0 p1 s1 done_ns seen_ns=0
  p0="$(cpu_ticks "$program")"
  s0="$(cpu_ticks "$server")"
  echo go >&"$feed_fd"
  for _ in $(seq 6000); do [ -s "$work/$name.done" ] && break; sleep 0.01; done
  if [ -s "$work/$name.done" ]; then
    done_ns="$(cat "$work/$name.done")"
    local deadline=$(($(now_ns) + 20000000000))
    while [ "$(now_ns)" -lt "$deadline" ]; do
      if screen "$name" | grep -qF "END-OF-DATA"; then seen_ns="$(now_ns)"; break; fi
      sleep 0.002
    done
  fi
  p1="$(cpu_ticks "$program")"
  s1="$(cpu_ticks "$server")"
  stop_tmux "$name"
  feed_stop "$name"
  if [ "$seen_ns" -eq 0 ]; then echo "$1: the last line never showed (timed out)" >&2; return 1; fi
  echo "$((p1 - p0)) $((p1 - p0 + s1 - s0)) $(((seen_ns - done_ns) / 1000000))"
}

bench_receive() {
  local bytes=$((lines * 80))
  echo "== receive: $bytes bytes of text lines from a pty, 80x25 tmux, $repeat runs each (CPU in ticks of 1/$hz s)"
  : >"$work/rx-kestra.txt"
  : >"$work/rx-picocom.txt"
  for _ in $(seq "$repeat"); do
    for program in kestra picocom; do
      result="$(receive_once "$program")" || continue
      echo "  $program: program $(echo "$result" | cut -d' ' -f1) ticks, with tmux $(echo "$result" | cut -d' ' -f2) ticks, last line $(echo "$result" | cut -d' ' -f3) ms after the data"
      echo "$result" >>"$work/rx-$program.txt"
    done
  done
  local kp kt kl pp pt
  kp="$(cut -d' ' -f1 "$work/rx-kestra.txt" | median)"
  kt="$(cut -d' ' -f2 "$work/rx-kestra.txt" | median)"
  kl="$(cut -d' ' -f3 "$work/rx-kestra.txt" | median)"
  pp="$(cut -d' ' -f1 "$work/rx-picocom.txt" | median)"
  pt="$(cut -d' ' -f2 "$work/rx-picocom.txt" | median)"
  echo "receive: median kestra $kp ticks, picocom $pp ticks: ratio $(ratio "$kp" "$pp") (goal <= 0.7)"
  echo "receive: median with tmux kestra $kt ticks, picocom $pt ticks: ratio $(ratio "$kt" "$pt") (goal <= 0.5)"
  echo "receive: median last line after the data: kestra $kl ms (goal <= 200)"
}

# start_ready NAME COMMAND READY [KEY]: starts and waits for READY on the screen,
# then presses KEY if given (skyvane's start-up notice waits for a key).
start_ready() {
  start_in_tmux "$1" "$2"
  if ! wait_for "$1" "$3" 10; then
    echo "$1 did not start:" >&2; screen "$1" >&2; stop_tmux "$1"; return 1
  fi
  [ -n "${4:-}" ] && tmx "$1" send-keys -t main "$4"
  return 0
}

# idle_once NAME COMMAND READY [KEY]: prints "switches ticks" over idle_seconds.
idle_once() {
  start_ready "$@" || return 1
  sleep 1
  local pid c0 t0 c1 t1
  pid="$(pane_pid "$1")"
  c0="$(switches "$pid")"
  t0="$(cpu_ticks "$pid")"
  sleep "$idle_seconds"
  c1="$(switches "$pid")"
  t1="$(cpu_ticks "$pid")"
  stop_tmux "$1"
  echo "$((c1 - c0)) $((t1 - t0))"
}

bench_idle() {
  echo "== idle: $idle_seconds s with nothing arriving and no key (context switches of every thread)"
  feed_start idle-pty 1 || return 1
  local pty="$work/idle-pty.pty"
  local picocom_result=""
  local -a cases=(
    "picocom|$(command_for picocom "$pty")|$(ready_text picocom)"
    "kestra-pty|$(command_for kestra "$pty")|$(ready_text kestra)"
    "kestra-sim|$kestra --display tty|Alt-Q ends the program"
    "skyvane-sim|$skyvane --display tty|Press any key|Space"
    "tncsim|$tncsim --pty-dir $work/sim --rfc2217-port 0|Ready"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r name command ready key <<<"$entry"
    result="$(idle_once "idle-$name" "$command" "$ready" "$key")" || continue
    read -r count ticks <<<"$result"
    local rate cpu
    rate="$(awk -v c="$count" -v s="$idle_seconds" 'BEGIN { printf "%.1f", c / s }')"
    cpu="$(awk -v t="$ticks" -v s="$idle_seconds" -v hz="$hz" 'BEGIN { printf "%.2f", 100 * t / hz / s }')"
    echo "  $name: $count wake-ups ($rate a second, goal <= 20), CPU $cpu % (goal < 0.1)"
  done
  feed_stop idle-pty
}

# rss_once NAME COMMAND READY [KEY]: resident kB once the first screen is up.
rss_once() {
  start_ready "$@" || return 1
  sleep 1
  rss_kb "$(pane_pid "$1")"
  stop_tmux "$1"
}

# A window program shows nothing in tmux: wait for its process to settle instead.
rss_window_once() {  # NAME COMMAND
  start_in_tmux "$1" "env DISPLAY=:$display_number $2"
  local pid
  pid="$(pane_pid "$1")"
  sleep 3
  if [ ! -d "/proc/$pid" ] || grep -q zombie "/proc/$pid/status" 2>/dev/null; then
    echo "$1 ended:" >&2; screen "$1" >&2; stop_tmux "$1"; return 1
  fi
  rss_kb "$pid"
  stop_tmux "$1"
}

# rss_median TIMES FUNCTION ARGS...: the median of that many runs of an rss
# function; fails when none gave a figure.
rss_median() {
  local times="$1" kb figures=""
  shift
  for _ in $(seq "$times"); do
    kb="$("$@")" && [ -n "$kb" ] && figures+="$kb"$'\n'
  done
  [ -n "$figures" ] || return 1
  printf '%s' "$figures" | median
}

bench_rss() {
  echo "== resident size once the first screen is shown, median of $repeat runs each"
  feed_start rss-pty 1 || return 1
  local pty="$work/rss-pty.pty" picocom_kb kb
  picocom_kb="$(rss_median "$repeat" rss_once rss-picocom "$(command_for picocom "$pty")" "$(ready_text picocom)")"
  echo "  picocom tty: $picocom_kb kB"
  kb="$(rss_median "$repeat" rss_once rss-kestra "$(command_for kestra "$pty")" "$(ready_text kestra)")" &&
    echo "  kestra tty: $kb kB (goal <= 4096), ratio to picocom $(ratio "$kb" "$picocom_kb")"
  kb="$(rss_median "$repeat" rss_once rss-skyvane "$skyvane --display tty" "Press any key" Space)" &&
    echo "  skyvane tty: $kb kB (goal <= 4096)"
  display_number=$((90 + RANDOM % 100))
  Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  kb="$(rss_median "$repeat" rss_window_once rss-kestra-window "$kestra --display window --com3 $pty")" &&
    echo "  kestra window (Xvfb): $kb kB (goal <= 30720)"
  kb="$(rss_median "$repeat" rss_window_once rss-skyvane-window "$skyvane --display window")" &&
    echo "  skyvane window (Xvfb): $kb kB (goal <= 30720)"
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  feed_stop rss-pty
}

# startup_once PROGRAM: ms from the tmux start to the full first screen.
startup_once() {
  local name="start-$1" t0 t1
  t0="$(now_ns)"
  start_in_tmux "$name" "$(command_for "$1" "$work/start-pty.pty")"
  if ! wait_for "$name" "$(ready_text "$1")" 10; then stop_tmux "$name"; return 1; fi
  t1="$(now_ns)"
  stop_tmux "$name"
  echo $(((t1 - t0) / 1000000))
}

bench_startup() {
  echo "== start-up to the full first screen, $repeat runs each (wall time)"
  feed_start start-pty 1 || return 1
  : >"$work/start-kestra.txt"
  : >"$work/start-picocom.txt"
  for _ in $(seq "$repeat"); do
    for program in kestra picocom; do
      ms="$(startup_once "$program")" && echo "$ms" >>"$work/start-$program.txt"
    done
  done
  local k p
  k="$(median <"$work/start-kestra.txt")"
  p="$(median <"$work/start-picocom.txt")"
  echo "startup: median kestra $k ms, picocom $p ms: ratio $(ratio "$k" "$p") (goal <= 1.5)"
  feed_stop start-pty
}

for what in "${wanted[@]}"; do
  case "$what" in
    receive) bench_receive ;;
    idle) bench_idle ;;
    rss) bench_rss ;;
    startup) bench_startup ;;
    *) echo "unknown: $what" >&2; exit 2 ;;
  esac
done
