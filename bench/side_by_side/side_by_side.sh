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
#   startup  time from start to the full first screen;
#   slow     a 9600-baud line (960 bytes a second) arriving 2 and 32 bytes at a
#            time: CPU per second of link time (program, and with its tmux
#            server) and wake-ups (context switches of every thread) per arrival;
#   picture  one picture between two kestra over tncsim, paced at 9600 baud: the
#            receiver's wake-ups a second, its CPU against the sender's, and what
#            it wrote to its terminal (what its tmux server read) against the
#            picture's 16,000 cells (80 bytes a line, 200 lines);
#   pacing   tncsim's WEFAX stream as each program gets it (bytes read from the
#            line, counted by strace) against the rate the program set: kestra on
#            a pty and over RFC 2217, skyvane, picocom.
# CPU is read from /proc (utime + stime, in clock ticks), not wall time, as the
# machine may be busy. Every wait is bounded.
#
#   bench/side_by_side/side_by_side.sh [BUILD_DIR] [receive|idle|rss|startup|slow|picture|pacing ...]
#
# BUILD_DIR defaults to build/release; env REPEAT (3), LINES (26800, 2144000
# bytes), IDLE_SECONDS (10), SLOW_SECONDS (20), PACING_SECONDS (5). Needs picocom,
# tmux, Xvfb and strace (scripts/deps --bench).
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$top/build/release}"
[ $# -gt 0 ] && shift
# Absolute: some programs run from their own station directory.
build="$(cd "$build" && pwd)" || exit 1
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(receive idle rss startup)
repeat="${REPEAT:-3}"
lines="${LINES:-26800}"
idle_seconds="${IDLE_SECONDS:-10}"
slow_seconds="${SLOW_SECONDS:-20}"
pacing_seconds="${PACING_SECONDS:-5}"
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
# CPU nanoseconds of a process, all its threads (the scheduler's own count, finer than ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { print n + 0 }'; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }'; }

# goal FIGURE VALUE OP LIMIT: a row of the goals table printed at the end; OP is
# le, lt or within (a deviation in % either way).
goal() {
  local holds
  holds="$(awk -v v="$2" -v op="$3" -v l="$4" 'BEGIN {
    if (v !~ /^[-+]?[0-9.]+$/) { print "n/a"; exit }
    ok = op == "le" ? v + 0 <= l : op == "lt" ? v + 0 < l : (v + 0 <= l && v + 0 >= -l)
    print ok ? "yes" : "NO" }')"
  local shown="<= $4"
  [ "$3" = lt ] && shown="< $4"
  [ "$3" = within ] && shown="within $4 %"
  printf '%s|%s|%s|%s\n' "$1" "$2" "$shown" "$holds" >>"$work/goals.txt"
}
print_goals() {
  [ -s "$work/goals.txt" ] || return 0
  echo "== goals"
  printf '| %-58s | %9s | %-11s | %-5s |\n' figure value goal holds
  printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' $(seq 60))" "-----------" "-------------" "-------"
  while IFS='|' read -r figure value shown holds; do
    printf '| %-58s | %9s | %-11s | %-5s |\n' "$figure" "$value" "$shown" "$holds"
  done <"$work/goals.txt"
}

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
# feed_start NAME LINES CHUNK RATE: arrivals of CHUNK bytes at RATE bytes a second.
feed_start() {
  mkfifo "$work/$1.ctl"
  "$feed" "$work/$1.pty" "$work/$1.done" "${@:2}" <"$work/$1.ctl" &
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
    done_ns="$(cut -d' ' -f1 "$work/$name.done")"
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
  goal "burst receive CPU, kestra / picocom" "$(ratio "$kp" "$pp")" le 0.7
  goal "burst receive CPU with tmux, kestra / picocom" "$(ratio "$kt" "$pt")" le 0.5
  goal "burst receive, last line after the data (ms)" "$kl" le 200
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
    goal "idle $name, wake-ups a second" "$rate" le 20
    goal "idle $name, CPU %" "$cpu" lt 0.1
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
    echo "  kestra tty: $kb kB (goal <= 4096), ratio to picocom $(ratio "$kb" "$picocom_kb")" &&
    goal "resident kestra tty (kB)" "$kb" le 4096
  kb="$(rss_median "$repeat" rss_once rss-skyvane "$skyvane --display tty" "Press any key" Space)" &&
    echo "  skyvane tty: $kb kB (goal <= 4096)" && goal "resident skyvane tty (kB)" "$kb" le 4096
  display_number=$((90 + RANDOM % 100))
  Xvfb ":$display_number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  kb="$(rss_median "$repeat" rss_window_once rss-kestra-window "$kestra --display window --com3 $pty")" &&
    echo "  kestra window (Xvfb): $kb kB (goal <= 30720)" && goal "resident kestra window (kB)" "$kb" le 30720
  kb="$(rss_median "$repeat" rss_window_once rss-skyvane-window "$skyvane --display window")" &&
    echo "  skyvane window (Xvfb): $kb kB (goal <= 30720)" && goal "resident skyvane window (kB)" "$kb" le 30720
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
  goal "start-up, kestra / picocom" "$(ratio "$k" "$p")" le 1.5
  feed_stop start-pty
}

# One slow-line run; prints "program_ns total_ns switches arrivals link_ns".
slow_once() {  # PROGRAM CHUNK
  local name="slow-$1-$2" lines=$((slow_seconds * 960 / 80))
  feed_start "$name" "$lines" "$2" 960 || { echo "no pty" >&2; return 1; }
  start_in_tmux "$name" "$(command_for "$1" "$work/$name.pty")"
  if ! wait_for "$name" "$(ready_text "$1")" 10; then
    echo "$1 did not start:" >&2; screen "$name" >&2; stop_tmux "$name"; feed_stop "$name"; return 1
  fi
  sleep 0.5
  local program server p0 s0 c0 p1 s1 c1 go_ns done_ns arrivals
  program="$(pane_pid "$name")"
  server="$(server_pid "$name")"
  p0="$(cpu_ns "$program")"; s0="$(cpu_ns "$server")"; c0="$(switches "$program")"
  go_ns="$(date +%s%N)"
  echo go >&"$feed_fd"
  # Nothing asks the tmux server anything until the line's end: its CPU is the drawing's.
  for _ in $(seq $((slow_seconds * 100 + 3000))); do [ -s "$work/$name.done" ] && break; sleep 0.01; done
  p1="$(cpu_ns "$program")"; s1="$(cpu_ns "$server")"; c1="$(switches "$program")"
  if [ ! -s "$work/$name.done" ] || ! wait_for "$name" "END-OF-DATA" 10; then
    echo "$1: the line's last line never showed" >&2; stop_tmux "$name"; feed_stop "$name"; return 1
  fi
  read -r done_ns arrivals <"$work/$name.done"
  stop_tmux "$name"
  feed_stop "$name"
  echo "$((p1 - p0)) $((p1 - p0 + s1 - s0)) $((c1 - c0)) $arrivals $((done_ns - go_ns))"
}

# percent NS LINK_NS: CPU share of the link time.
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", 100 * a / b }'; }

bench_slow() {
  echo "== slow line: ${slow_seconds} s of text at 960 bytes a second (9600 baud), $repeat runs each"
  local chunk program
  for chunk in 2 32; do
    for program in kestra picocom; do : >"$work/slow-$program-$chunk.txt"; done
    for _ in $(seq "$repeat"); do
      for program in kestra picocom; do
        result="$(slow_once "$program" "$chunk")" || continue
        read -r pn tn sw ar ln <<<"$result"
        echo "  $program, $chunk-byte arrivals: CPU $(percent "$pn" "$ln") %, with tmux $(percent "$tn" "$ln") %, $(ratio "$sw" "$ar") wake-ups per arrival ($ar arrivals)"
        echo "$(percent "$pn" "$ln") $(percent "$tn" "$ln") $(ratio "$sw" "$ar")" >>"$work/slow-$program-$chunk.txt"
      done
    done
    local kp kt kw pp pt pw
    kp="$(cut -d' ' -f1 "$work/slow-kestra-$chunk.txt" | median)"
    kt="$(cut -d' ' -f2 "$work/slow-kestra-$chunk.txt" | median)"
    kw="$(cut -d' ' -f3 "$work/slow-kestra-$chunk.txt" | median)"
    pp="$(cut -d' ' -f1 "$work/slow-picocom-$chunk.txt" | median)"
    pt="$(cut -d' ' -f2 "$work/slow-picocom-$chunk.txt" | median)"
    pw="$(cut -d' ' -f3 "$work/slow-picocom-$chunk.txt" | median)"
    echo "slow $chunk-byte arrivals: CPU per second of link time kestra $kp %, picocom $pp %: ratio $(ratio "$kp" "$pp") (goal <= 1.0)"
    echo "slow $chunk-byte arrivals: with tmux kestra $kt %, picocom $pt %: ratio $(ratio "$kt" "$pt") (goal <= 0.8)"
    echo "slow $chunk-byte arrivals: wake-ups per arrival kestra $kw, picocom $pw (goal <= 1.2)"
    goal "slow line, $chunk-byte arrivals: CPU kestra / picocom" "$(ratio "$kp" "$pp")" le 1.0
    goal "slow line, $chunk-byte arrivals: CPU with tmux, kestra / picocom" "$(ratio "$kt" "$pt")" le 0.8
    goal "slow line, $chunk-byte arrivals: kestra wake-ups per arrival" "$kw" le 1.2
  done
}

# kestra's settings file: COM3 at BAUD, 8 data bits, no parity, 1 stop bit.
write_kestra_cnf() {  # DIR BAUD
  python3 - "$1/KESTRA.CNF" "$2" <<'PY'
import sys
def name(text):
    return bytes([len(text)]) + text.encode() + bytes(25 - len(text))
record = bytes([0, 7, 0, 15]) + name("tenbuf.dat") + bytes([0, 0, 0, 0, 0, 1, 0, 0])
record += int(sys.argv[2]).to_bytes(2, "little") + b"N18" + name("CONFIG.TNC") + bytes([0, 3]) + bytes(7)
open(sys.argv[1], "wb").write(record)
PY
}

# A picture as pix mode writes it (as the transfer tests make it).
write_picture() {  # FILE
  python3 - "$1" <<'PY'
import sys
pix = bytearray(16384)
for line in range(200):
    base = (line % 2) * 0x2000 + (line // 2) * 80
    for x in range(80):
        pix[base + x] = (line * 3 + x * 31 + (x ^ line)) & 0xFF
pix[8000] = pix[8001] = 1
open(sys.argv[1], "wb").write(pix)
PY
}

rchar() { awk '/^rchar/ { print $2 }' "/proc/$1/io" 2>/dev/null || echo 0; }

# One picture from kestra a to kestra b over tncsim, both lines paced at 9600 baud;
# prints "wall_ns receiver_ns sender_ns receiver_switches terminal_bytes".
picture_once() {
  local run="$work/pic$1"
  mkdir -p "$run/a" "$run/b"
  write_kestra_cnf "$run/a" 9600
  write_kestra_cnf "$run/b" 9600
  write_picture "$run/a/SAT.PIC"
  start_in_tmux "pic-sim$1" "$tncsim --pty-dir $run/ptys --rfc2217-port 0 --air-rate 1200"
  for _ in $(seq 200); do [ -e "$run/ptys/tnc2" ] && break; sleep 0.02; done
  local station
  for station in a b; do
    local pty="$run/ptys/tnc1"
    [ "$station" = b ] && pty="$run/ptys/tnc2"
    start_in_tmux "pic-$station$1" "env -C $run/$station $kestra --display tty --com3 $pty"
    wait_for "pic-$station$1" "Alt-Q ends" 10 || { echo "kestra did not start" >&2; return 1; }
  done
  local a="pic-a$1" b="pic-b$1"
  # A busy machine may take the first CONNECT before the TNC is ready: once more.
  local tries
  for tries in 1 2; do
    tmx "$a" send-keys -t main CONNECT Space N0CALL-2 Enter
    wait_for "$b" "CONNECTED to" 20 && break
    [ "$tries" = 2 ] && { echo "no connection:" >&2; screen "$a" >&2; return 1; }
  done
  tmx "$a" send-keys -t main M-F1
  wait_for "$a" "Mask :" 10 || return 1
  tmx "$a" send-keys -t main SAT.PIC Enter
  wait_for "$a" "Highlight Filename" 10 || return 1
  tmx "$a" send-keys -t main Enter
  wait_for "$a" "Send fild as :" 10 || return 1
  local pa pb server_b a0 b0 c0 r0 a1 b1 c1 r1 t0 t1
  pa="$(pane_pid "$a")"; pb="$(pane_pid "$b")"; server_b="$(server_pid "$b")"
  sleep 0.5
  a0="$(cpu_ns "$pa")"; b0="$(cpu_ns "$pb")"; c0="$(switches "$pb")"; r0="$(rchar "$server_b")"
  t0="$(now_ns)"
  tmx "$a" send-keys -t main Enter
  # The receiver's screen is not asked for until the picture is stored: its tmux
  # server reads only what kestra draws.
  for _ in $(seq 3000); do
    [ "$(stat -c %s "$run/b/SAT.PIC" 2>/dev/null)" = 16384 ] && cmp -s "$run/a/SAT.PIC" "$run/b/SAT.PIC" && break
    sleep 0.02
  done
  t1="$(now_ns)"
  a1="$(cpu_ns "$pa")"; b1="$(cpu_ns "$pb")"; c1="$(switches "$pb")"; r1="$(rchar "$server_b")"
  local ok=1
  cmp -s "$run/a/SAT.PIC" "$run/b/SAT.PIC" || ok=0
  stop_tmux "$a"; stop_tmux "$b"; stop_tmux "pic-sim$1"
  [ "$ok" = 1 ] || { echo "the picture did not arrive whole" >&2; return 1; }
  echo "$((t1 - t0)) $((b1 - b0)) $((a1 - a0)) $((c1 - c0)) $((r1 - r0))"
}

bench_picture() {
  echo "== picture receiver: one 16 KB picture, both lines at 9600 baud, air 1200 bytes a second, $repeat runs"
  : >"$work/picture.txt"
  local n
  for n in $(seq "$repeat"); do
    result="$(picture_once "$n")" || continue
    read -r wall rx tx sw term <<<"$result"
    local seconds
    seconds="$(awk -v w="$wall" 'BEGIN { printf "%.2f", w / 1e9 }')"
    echo "  $seconds s: receiver $(ratio "$sw" "$seconds") wake-ups a second, CPU receiver $(awk -v n="$rx" 'BEGIN { printf "%.3f", n / 1e9 }') s, sender $(awk -v n="$tx" 'BEGIN { printf "%.3f", n / 1e9 }') s, terminal $term bytes"
    echo "$(ratio "$sw" "$seconds") $(ratio "$rx" "$tx") $(ratio "$term" 16000)" >>"$work/picture.txt"
  done
  [ -s "$work/picture.txt" ] || { echo "picture: no run finished" >&2; return 1; }
  local wakes cpu term
  wakes="$(cut -d' ' -f1 "$work/picture.txt" | median)"
  cpu="$(cut -d' ' -f2 "$work/picture.txt" | median)"
  term="$(cut -d' ' -f3 "$work/picture.txt" | median)"
  echo "picture: receiver wake-ups a second $wakes (goal <= 100)"
  echo "picture: CPU receiver / sender $cpu (goal <= 3)"
  echo "picture: terminal bytes / picture cells $term (goal <= 4)"
  goal "picture receiver, wake-ups a second" "$wakes" le 100
  goal "picture receiver, CPU receiver / sender" "$cpu" le 3
  goal "picture receiver, terminal bytes / picture cells" "$term" le 4
}

# Bytes a second a process took from the line at PATH over the seconds given,
# from the reads strace saw (line_rate.py). PATH "net" is the process's TCP
# connection, an RFC 2217 line, counted without its telnet framing. /proc's
# rchar would not do: it counts every read, the 8 bytes of each eventfd wake-up too.
read_rate() {  # PID PATH SECONDS
  local fd="" target entry
  if [ "$2" = net ]; then
    for entry in /proc/"$1"/fd/*; do
      [[ "$(readlink "$entry")" == socket:* ]] && fd="$(basename "$entry")" && break
    done
  else
    target="$(readlink -f "$2")"
    for entry in /proc/"$1"/fd/*; do
      [ "$(readlink "$entry")" = "$target" ] && fd="$(basename "$entry")" && break
    done
  fi
  [ -n "$fd" ] || { echo 0; return 1; }
  timeout "$3" strace -f -qq -xx -s 65536 -e trace=read,recvfrom -p "$1" -o "$work/strace.txt" 2>/dev/null
  python3 "$top/bench/side_by_side/line_rate.py" "$work/strace.txt" "$fd" "$3" \
    $([ "$2" = net ] && echo telnet)
}

# pacing_once NAME BAUD COMMAND READY KEYS...: the program on tncsim's pty, the
# TNC put into WEFAX mode with the keys; prints the bytes a second it read.
pacing_once() {
  local name="$1" baud="$2" command="$3" ready="$4" run="$work/pace-$1"
  shift 4
  mkdir -p "$run"
  [ "$baud" != 4800 ] && write_kestra_cnf "$run" "$baud"
  local port=$((20000 + RANDOM % 20000)) line="$run/ptys/tnc1"
  start_in_tmux "$name-sim" "$tncsim --pty-dir $run/ptys --rfc2217-port $port --tncs 1 --echo"
  for _ in $(seq 200); do [ -e "$run/ptys/tnc1" ] && break; sleep 0.02; done
  [[ "$name" == *-rfc2217 ]] && line="rfc2217://127.0.0.1:$port"
  start_in_tmux "$name" "env -C $run ${command//PTY/$line}"
  wait_for "$name" "$ready" 10 || { echo "$name did not start" >&2; screen "$name" >&2; stop_tmux "$name-sim"; return 1; }
  local step
  for step in "$@"; do
    case "$step" in
      wait:*) wait_for "$name" "${step#wait:}" 10 || { echo "$name: no ${step#wait:}" >&2; screen "$name" >&2; } ;;
      text:*) tmx "$name" send-keys -t main -l "${step#text:}" ;;
      *) tmx "$name" send-keys -t main "$step" ;;
    esac
    sleep 0.2
  done
  sleep 2  # the stream under way
  local rate
  local path="$run/ptys/tnc1"
  [[ "$name" == *-rfc2217 ]] && path=net
  rate="$(read_rate "$(pane_pid "$name")" "$path" "$pacing_seconds")"
  stop_tmux "$name"; stop_tmux "$name-sim"
  echo "$rate"
}

bench_pacing() {
  echo "== WEFAX pacing through tncsim: bytes a second each program read over $pacing_seconds s"
  local kestra_keys=(C-a "wait:Waiting incomming." Enter "wait:cmd:" "text:WEFAX 1280" Enter)
  local -a cases=(
    "kestra-4800|4800|$kestra --display tty --com3 PTY|Alt-Q ends"
    "kestra-9600|9600|$kestra --display tty --com3 PTY|Alt-Q ends"
    "kestra-9600-rfc2217|9600|$kestra --display tty --com3 PTY|Alt-Q ends"
    "skyvane-9600|9600|$skyvane --display tty --drive C=. --com1 PTY|Press any key"
    "picocom-1200|1200|picocom --nolock --noreset -b 1200 PTY|Terminal ready"
    "picocom-4800|4800|picocom --nolock --noreset -b 4800 PTY|Terminal ready"
    "picocom-9600|9600|picocom --nolock --noreset -b 9600 PTY|Terminal ready"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r name baud command ready <<<"$entry"
    local keys=()
    case "$name" in
      kestra-*) keys=("${kestra_keys[@]}") ;;
      skyvane-*) keys=(x "wait:cmd:" F1) ;;
      picocom-*) keys=("text:WEFAX 1280" C-m) ;;
    esac
    rate="$(pacing_once "$name" "$baud" "$command" "$ready" "${keys[@]}")" || continue
    local line_rate=$((baud / 10)) off
    off="$(awk -v r="$rate" -v l="$line_rate" 'BEGIN { printf "%+.2f", 100 * (r / l - 1) }')"
    echo "pacing $name: $rate bytes a second, line rate $line_rate: $off % (goal within 1 %)"
    goal "WEFAX pacing $name, off the line rate (%)" "$off" within 1
  done
}

for what in "${wanted[@]}"; do
  case "$what" in
    receive) bench_receive ;;
    idle) bench_idle ;;
    rss) bench_rss ;;
    startup) bench_startup ;;
    slow) bench_slow ;;
    picture) bench_picture ;;
    pacing) bench_pacing ;;
    *) echo "unknown: $what" >&2; exit 2 ;;
  esac
done
print_goals
