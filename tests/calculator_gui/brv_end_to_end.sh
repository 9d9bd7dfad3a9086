#!/usr/bin/env bash
# Runs the built brv under a private X server with a real window manager
# (openbox). First run, with -tempo=98.5: switches Stay on Top off and on with
# T, opens the about box and the settings dialog and shows from the window
# manager's stacking list that each stands above the always-on-top main
# window, raises the extra height with the dialog's + button, closes the
# dialog and then brv with Esc, and checks the settings file it writes beside
# itself. Second run: SIGTERM, as at a logout, must save
# as well, while the settings dialog is open. Then the focus keys: Tab and
# Shift+Tab once round the window and the arrows on the Tap button change no
# tempo (SIGHUP saves it), Return on the Tap button taps (SIGINT saves it); a
# SIGINT that the starter ignores leaves brv running, and a display connection
# that breaks (xkill) still saves. Last, as root: brv closing on a full disk
# (a tmpfs) leaves its old settings file whole.
#   brv_end_to_end.sh BRV SCREEN_GRAB
# With BRV_SCREENSHOTS=DIR set it also writes DIR/brv.png (the main window)
# and DIR/brv-settings.png (with the settings dialog open).
set -u
brv=$1
grab=${2:-}
work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
brv_pid=""
mounted=""
cleanup() {
  [ -n "$brv_pid" ] && kill "$brv_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "end-to-end: $*" >&2; exit 1; }

for tool in Xvfb xdotool xprop xwininfo xkill openbox; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup installs it)"
done

# A copy of the program, so that its settings file lands in the test's folder.
cp "$brv" "$work/brv" || fail "cannot copy $brv"
ini="$work/brv.ini"

# A display number no other server holds; Xvfb itself refuses a taken one.
display=""
for n in $(seq $((100 + RANDOM % 400)) 600); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # A loaded machine can take many seconds to bring the server up.
  for _ in $(seq 300); do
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

# openbox with its own empty configuration folder, so that no user's settings count.
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  fail "openbox did not take the screen within 30 s"

# Waits for the shown window with exactly this title, up to $2 tenths of a
# second (30 s when not given) and while brv runs; prints its id.
wait_window() {
  local id=""
  for _ in $(seq "${2:-300}"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$brv_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
gone() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }
client_height() { xwininfo -id "$1" 2>/dev/null | awk '/^ *Height:/ {print $2}'; }
# The window with its frame: X Y WIDTH HEIGHT on the screen.
frame_rect() {
  local info x y w h left right top bottom
  info=$(xwininfo -id "$1")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
screenshot() {
  [ -n "${BRV_SCREENSHOTS:-}" ] && [ -n "$grab" ] || return 0
  sleep 0.5 # the last paint
  # shellcheck disable=SC2046
  "$grab" "$BRV_SCREENSHOTS/$1" $(frame_rect "$2") 2>/dev/null || fail "no screenshot $1"
}
# Clicks a point of a window's client area.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1 >/dev/null 2>&1; }
# Sends Esc to a window until the given title is gone (a window that has just
# been mapped may not have the keyboard focus yet).
escape_until_gone() {
  for _ in $(seq 10); do
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
      timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    sleep 0.3
    xdotool key --clearmodifiers Escape >/dev/null 2>&1 || true
    for _ in $(seq 30); do
      gone "$2" && return 0
      kill -0 "$brv_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  return 1
}
# Clicks the Settings button (151,9, 81 x 23, in the 40-pixel panel at the
# bottom) until the dialog shows; prints the dialog's id.
open_settings() {
  local h id
  h=$(client_height "$1")
  for _ in $(seq 5); do
    click "$1" 191 $((h - 40 + 20))
    id=$(wait_window "BRV Settings" 50) && { echo "$id"; return 0; }
  done
  return 1
}
# True when the second window is owned by the first and the window manager
# stacks it above (_NET_CLIENT_LIST_STACKING lists from bottom to top).
stacked_above() {
  local stacking order id
  xprop -id "$2" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$1")" || {
    echo "end-to-end: not owned by the main window: $(xprop -id "$2" WM_TRANSIENT_FOR)" >&2
    return 1
  }
  for _ in $(seq 50); do
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    order=""
    for id in $stacking; do
      [ $((id)) -eq "$1" ] && order="${order}m"
      [ $((id)) -eq "$2" ] && order="${order}d"
    done
    [ "$order" = "md" ] && return 0
    sleep 0.1
  done
  echo "end-to-end: stacking from the bottom: $stacking (main $1, other $2)" >&2
  return 1
}
# Waits for brv to end on $1 with exit status $2 (0 when not given).
brv_exits() {
  for _ in $(seq 100); do
    kill -0 "$brv_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$brv_pid" 2>/dev/null && fail "brv did not end on $1: $(cat "$work/brv.log")"
  wait "$brv_pid"; local status=$?
  brv_pid=""
  [ "$status" -eq "${2:-0}" ] ||
    fail "brv exited with $status on $1: $(tail -n 30 "$work/brv.log")"
}
# Starts brv with these arguments, without a settings file, and sets main to
# the id of its main window once that window has the keyboard focus. With
# BRV_IGNORE_SIGINT set it starts with SIGINT ignored, as under nohup for SIGHUP.
start_brv() {
  rm -f "$ini"
  (
    cd "$work" || exit 1
    [ -n "${BRV_IGNORE_SIGINT:-}" ] && trap '' INT
    exec ./brv "$@"
  ) >"$work/brv.log" 2>&1 &
  brv_pid=$!
  main=$(wait_window "BRV Toolbox") || fail "the main window did not show: $(cat "$work/brv.log")"
  for _ in $(seq 10); do
    timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && return 0
    sleep 0.3
  done
  fail "the main window did not take the keyboard focus"
}
keys() { xdotool key --clearmodifiers --delay 30 "$@" >/dev/null 2>&1 || fail "xdotool key $*"; }
repeat() { for _ in $(seq "$1"); do echo "$2"; done; }
expect_lines() {
  [ -f "$ini" ] || fail "no settings file beside the program after $1"
  shift
  for line in "$@"; do
    grep -qxF "$line" "$ini" || fail "settings file lacks the line $line: $(cat "$ini")"
  done
}

# ---- first run: the settings dialog under the window manager ----
(cd "$work" && exec ./brv -tempo=98.5) >"$work/brv.log" 2>&1 &
brv_pid=$!
main=$(wait_window "BRV Toolbox") || fail "the main window did not show: $(cat "$work/brv.log")"
xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
  fail "the main window does not stay on top: $(xprop -id "$main" _NET_WM_STATE)"
screenshot brv.png "$main"

height=$(client_height "$main")

# Stay on Top off and on again (T twice): the window is made anew each time,
# and what it owns must follow.
for state in 'not above' 'above'; do
  for _ in $(seq 5); do
    timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers t >/dev/null 2>&1 || true
    for _ in $(seq 20); do
      main=$(xdotool search --onlyvisible --name '^BRV Toolbox$' 2>/dev/null | head -n1)
      if [ -n "$main" ]; then
        if xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then now=above; else now='not above'; fi
        [ "$now" = "$state" ] && continue 3
      fi
      sleep 0.1
    done
  done
  fail "T did not make the main window $state"
done

# The About label (56,13 in the bottom panel): its message box stands above too.
about=""
for _ in $(seq 5); do
  click "$main" 70 $((height - 40 + 20))
  about=$(wait_window 'About\.\.\.' 50) && break
done
[ -n "$about" ] || fail "the about box did not open"
stacked_above "$main" "$about" || fail "the about box is not above the main window"
escape_until_gone "$about" 'About\.\.\.' || fail "the about box did not close on Esc"

dialog=$(open_settings "$main") || fail "the settings dialog did not open: $(cat "$work/brv.log")"

stacked_above "$main" "$dialog" || fail "the settings dialog is not above the main window"
screenshot brv-settings.png "$main"

# The + button (161,31, 33 x 23) adds 10 pixels to the main window's height;
# clicked again only while the height has not followed.
raised=""
for _ in $(seq 5); do
  click "$dialog" 177 42
  for _ in $(seq 30); do
    [ "$(client_height "$main")" -eq $((height + 10)) ] && { raised=yes; break 2; }
    sleep 0.1
  done
done
[ -n "$raised" ] || fail "the + button of the dialog did not raise the main window"

escape_until_gone "$dialog" "BRV Settings" || fail "the dialog did not close on Esc"
escape_until_gone "$main" "BRV Toolbox" || fail "brv did not close on Esc"
brv_exits Esc
expect_lines Esc '[Options]' 'lastTempo="98.5"' 'stayOnTop=yes' 'precision=2' 'extraHeight=10' \
  '[NoteLengths]' '01="8"' '14="1/128"'

# ---- second run: SIGTERM saves as a close does, also under an open dialog ----
start_brv -tempo=77
open_settings "$main" >/dev/null || fail "the settings dialog did not open: $(cat "$work/brv.log")"
kill -TERM "$brv_pid"
brv_exits SIGTERM
expect_lines SIGTERM '[Options]' 'lastTempo="77"' 'extraHeight=0' '01="8"'

# ---- the focus keys are no taps ----
# The tab order of the main window: the tempo, frequency and measure fields,
# the signature box, the four check boxes, Settings, Tap, Close: eleven stops.
# Once round with Tab and once with Shift+Tab, then on to the Tap button, whose
# arrows move to Settings and back and whose Shift+Tab and Tab do the same.
start_brv -tempo=98.5
# shellcheck disable=SC2046
keys $(repeat 11 Tab) $(repeat 11 shift+Tab) $(repeat 9 Tab) Left Right Up Down shift+Tab Tab
sleep 0.3
kill -HUP "$brv_pid"
brv_exits SIGHUP
expect_lines 'the focus keys' 'lastTempo="98.5"'

# Any other key on the Tap button taps: the first tap writes 1. Reached with
# Tab, left with Left and come back to with Right, so that a Return on the
# wrong control leaves the tempo as it was.
start_brv -tempo=98.5
# shellcheck disable=SC2046
keys $(repeat 9 Tab) Left Right Return
sleep 0.3
kill -INT "$brv_pid"
brv_exits SIGINT
expect_lines 'Return on the Tap button' 'lastTempo="1"'

# ---- a SIGINT its starter ignores stays ignored; a broken display still saves ----
BRV_IGNORE_SIGINT=1 start_brv -tempo=55
kill -INT "$brv_pid"
sleep 0.5
kill -0 "$brv_pid" 2>/dev/null || fail "brv ended on a SIGINT that its starter ignores"
[ -f "$ini" ] && fail "brv saved on a SIGINT that its starter ignores"
xkill -id "$main" >/dev/null 2>&1 || fail "xkill could not break brv's display connection"
# The toolkit ends the program with status 1 when its display goes.
brv_exits 'a broken display connection' 1
expect_lines 'a broken display connection' 'lastTempo="55"' 'stayOnTop=yes' '01="8"'
# ---- a full disk keeps the old settings file whole ----
# brv beside a settings file of 440 note lengths that just fits a page, on a
# tmpfs with no block and no inode left: the save can make no new file, and
# writing the longer new text in place would stop at the end of the page.
full_disk=skipped
if [ "$(id -u)" -eq 0 ]; then
  full="$work/full"
  mkdir -p "$full"
  kib=$(( $(stat -c %s "$work/brv") / 1024 + 64 ))
  mount -t tmpfs -o "size=${kib}k,nr_inodes=32" tmpfs "$full" || fail "cannot mount a tmpfs"
  mounted=$full
  cp "$work/brv" "$full/brv" || fail "cannot copy brv onto the tmpfs"
  {
    echo '[NoteLengths]'
    for i in $(seq 440); do
      if [ "$i" -le 277 ]; then printf '%02d="1/8"\n' "$i"; else printf '%02d="8"\n' "$i"; fi
    done
  } >"$full/brv.ini"
  cp "$full/brv.ini" "$work/old.ini"
  dd if=/dev/zero of="$full/filler" bs=4096 >/dev/null 2>&1
  for i in $(seq 64); do : 2>/dev/null >"$full/inode$i" || break; done
  (cd "$full" && exec ./brv -tempo=77) >"$work/brv.log" 2>&1 &
  brv_pid=$!
  wait_window "BRV Toolbox" >/dev/null || fail "the main window did not show: $(cat "$work/brv.log")"
  kill -TERM "$brv_pid"
  brv_exits 'SIGTERM on a full disk'
  # The old file as it was, or the new text whole; never a mix.
  if ! cmp -s "$work/old.ini" "$full/brv.ini"; then
    [ "$(grep -c '^[0-9]*="' "$full/brv.ini")" -eq 440 ] && grep -qxF 'lastTempo="77"' "$full/brv.ini" &&
      [ "$(tail -c 1 "$full/brv.ini" | od -An -c | tr -d ' ')" = '\n' ] ||
      fail "the settings file on a full disk is neither the old one nor the new one whole:" \
        "$(wc -c <"$full/brv.ini") bytes, ending $(tail -c 40 "$full/brv.ini")"
  fi
  [ -z "$(find "$full" -name '*wh-save*' -o -name '*.tmp-*')" ] || fail "a temporary stayed on the full disk"
  umount "$full" && mounted=""
  full_disk="keeps the old settings file whole"
fi
echo "end-to-end: the about box and the dialog stand above brv under openbox; Esc, SIGTERM," \
  "SIGHUP, SIGINT and a broken display connection save; focus keys do not tap; a full disk:" \
  "$full_disk"
