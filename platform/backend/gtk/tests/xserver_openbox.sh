#!/bin/sh
# Runs a test program as xserver.sh does, with the openbox window manager running on its X
# server: the program starts once openbox manages the screen.
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/xserver.sh" "$here/openbox.sh" "$@"
