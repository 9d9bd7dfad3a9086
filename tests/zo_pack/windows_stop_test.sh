#!/bin/sh
# wh-host.exe under wine, stopped by Ctrl+C (SIGINT, which wine hands to the
# program as a console Ctrl+C) in the middle of a long run: exit 130, the
# message, and every line it printed before the stop written out.
# Arguments: the wine runner, wh-host.exe, ZO-Pack.whm.
set -u
run=$1 host=$2 module=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$run" "$host" run "$module" ZO-PolarToCart --pin Radius=1 --pin Radius@0.001=2 \
    --rate 1000000 --seconds 100000 --values all >"$work/out" 2>"$work/err" &
job=$!
# Running once the module file is loaded (wine maps it).
pid=
for i in $(seq 1 600); do
    pid=$(pgrep -f "run $module ZO-PolarToCart" | head -1)
    [ -n "$pid" ] && grep -q "ZO-Pack.whm" "/proc/$pid/maps" 2>/dev/null && break
    pid=
    sleep 0.1
done
[ -n "$pid" ] || { echo "wh-host.exe was not seen running"; exit 1; }
sleep 0.5
kill -INT "$pid"
wait "$job"
code=$?
want="0.000000,X,0
0.000000,Y,0
0.000000,X,1
0.001000,X,2"
fail=0
[ "$code" = 130 ] || { echo "exit $code, not 130"; fail=1; }
grep -q "wh-host: interrupted" "$work/err" || { echo "no message:"; cat "$work/err"; fail=1; }
[ "$(tr -d '\r' <"$work/out")" = "$want" ] || { echo "printed:"; cat "$work/out"; fail=1; }
exit $fail
