#!/usr/bin/env bash
# Starts the built brv under a private X server with -tempo=98.5, closes it
# with Esc and checks the settings file it writes beside itself.
set -u
brv=$1
work=$(mktemp -d)
xvfb_pid=""
brv_pid=""
cleanup() {
  [ -n "$brv_pid" ] && kill "$brv_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "end-to-end: $*" >&2; exit 1; }

command -v Xvfb >/dev/null || fail "Xvfb is not installed"
command -v xdotool >/dev/null || fail "xdotool is not installed"

# A copy of the program, so that its settings file lands in the test's folder.
cp "$brv" "$work/brv" || fail "cannot copy $brv"

# A display number no other server holds; Xvfb itself refuses a taken one.
display=""
for n in $(seq $((100 + RANDOM % 400)) 600); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    # Ours only if our server still runs: one that found the number taken has ended.
    if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
      sleep 0.2
      kill -0 "$xvfb_pid" 2>/dev/null && display=":$n"
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
done
[ -n "$display" ] || fail "no X server could be started"
export DISPLAY=$display
unset QT_QPA_PLATFORM
# In the sanitizer build: the X keyboard library reads its own strings with
# strndup beyond their end, which the strict string checks report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0"

(cd "$work" && exec ./brv -tempo=98.5) >"$work/brv.log" 2>&1 &
brv_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^BRV Toolbox$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$brv_pid" 2>/dev/null || fail "brv ended before its window showed: $(cat "$work/brv.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not show within 30 s"

# The key goes to the window that has the keyboard focus; a window that has
# just been mapped may not have it yet, so focus and Esc are sent again until
# the program ends.
for attempt in $(seq 5); do
  timeout 5 xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --clearmodifiers Escape >/dev/null 2>&1 || true
  for _ in $(seq 30); do
    kill -0 "$brv_pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
if kill -0 "$brv_pid" 2>/dev/null; then fail "brv did not close on Esc: $(cat "$work/brv.log")"; fi
wait "$brv_pid"; status=$?
brv_pid=""
[ "$status" -eq 0 ] || fail "brv exited with $status: $(tail -n 30 "$work/brv.log")"

ini="$work/brv.ini"
[ -f "$ini" ] || fail "no settings file beside the program"
for line in '[Options]' 'lastTempo="98.5"' 'stayOnTop=yes' 'precision=2' '[NoteLengths]' \
            '01="8"' '14="1/128"'; do
  grep -qxF "$line" "$ini" || fail "settings file lacks the line $line: $(cat "$ini")"
done
echo "end-to-end: brv wrote its settings on Esc"
