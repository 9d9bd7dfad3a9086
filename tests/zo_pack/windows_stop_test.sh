#!/bin/sh
# wh-host.exe under wine, stopped by Ctrl+C (SIGINT, which wine hands to the
# program as a console Ctrl+C) in the middle of a long run: exit 130, the
# message, every line it printed before the stop written out, and no
# temporary of its output left.
# Arguments: the wine runner, wh-host.exe, ZO-Pack.whm.
set -u
run=$1 host=$2 module=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Runs wh-host.exe with "run $module ID ARGS..." in the background, sends it
# Ctrl+C once it runs, and checks the exit and the message.
interrupt() {
    id=$1
    shift
    "$run" "$host" run "$module" "$id" "$@" >"$work/out" 2>"$work/err" &
    job=$!
    # Running once the module file is loaded (wine maps it).
    pid=
    for i in $(seq 1 600); do
        pid=$(pgrep -f "run $module $id" | head -1)
        [ -n "$pid" ] && grep -q "ZO-Pack.whm" "/proc/$pid/maps" 2>/dev/null && break
        pid=
        sleep 0.1
    done
    [ -n "$pid" ] || { echo "wh-host.exe was not seen running"; exit 1; }
    sleep 0.5
    kill -INT "$pid"
    wait "$job"
    code=$?
    [ "$code" = 130 ] || { echo "$id: exit $code, not 130"; cat "$work/err"; fail=1; }
    grep -q "wh-host: interrupted" "$work/err" || { echo "$id: no message:"; cat "$work/err"; fail=1; }
}

interrupt ZO-PolarToCart --pin Radius=1 --pin Radius@0.001=2 --rate 1000000 --seconds 100000 \
    --values all
want="0.000000,X,0
0.000000,Y,0
0.000000,X,1
0.001000,X,2"
[ "$(tr -d '\r' <"$work/out")" = "$want" ] || { echo "printed:"; cat "$work/out"; fail=1; }

mkdir "$work/outputs"
interrupt ZO-Boost --seconds 20000 --block 1 --out "$work/outputs/o.wav"
left=$(ls -A "$work/outputs")
[ -z "$left" ] || { echo "ZO-Boost: left behind: $left"; fail=1; }
exit $fail
