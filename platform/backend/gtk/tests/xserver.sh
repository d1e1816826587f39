#!/bin/sh
# Runs a test program on an X server of its own: a fresh Xvfb without a window manager, on a
# display number the server picks itself, so that tests can run side by side. Files that GTK and
# WebKit keep go to a folder of the run, not to the user's home. The server does not reset when its
# last client leaves (a program that opens and closes its only connection would else find it
# resetting at its next connection). TW_XVFB_SCREEN may give another screen size (WxHxDepth).
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 "${TW_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
tries=0
while [ ! -s "$dir/display" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 400 ]; then
        echo "Xvfb did not start:" >&2
        cat "$dir/log" >&2
        kill "$server" 2>/dev/null
        rm -rf "$dir"
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
export DISPLAY=":$(cat "$dir/display")"
export XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" XDG_CONFIG_HOME="$dir/config"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
