#!/bin/sh
# Starts openbox on $DISPLAY, runs the program once openbox has started, and stops openbox.
dir=$(mktemp -d) || exit 1
openbox --sm-disable --startup "touch $dir/ready" >"$dir/log" 2>&1 &
wm=$!
tries=0
while [ ! -e "$dir/ready" ]; do
    if ! kill -0 "$wm" 2>/dev/null || [ "$tries" -ge 400 ]; then
        echo "openbox did not start:" >&2
        cat "$dir/log" >&2
        kill "$wm" 2>/dev/null
        rm -rf "$dir"
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$dir"
exit $status
