#!/usr/bin/env bash
# Lists the functions of Tarnwick that run from its exec until its first window has settled, one
# symbol name a line, for the link to lay them out together (tw_program ... STARTUP in
# cmake/TwHelpers.cmake). The program runs under callgrind on an X server of its own, with an
# empty list in a fresh home, for SECONDS_TO_RUN (45) seconds; the functions it ran in its own code
# are named as the linker knows them. Needs valgrind, Xvfb and python3.
#   tools/startup-functions.sh build/downloader/tarnwick > downloader/startup-functions.txt
set -euo pipefail
program=$(realpath "${1:?usage: $0 PROGRAM}")
seconds=${SECONDS_TO_RUN:-45}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/run.sh" <<EOF
#!/bin/sh
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "\$HOME" "\$XDG_DATA_HOME/brenloft" "\$XDG_CONFIG_HOME" "\$XDG_CACHE_HOME"
mkdir -m 700 -p "\$XDG_RUNTIME_DIR"
# The tips, which a first start shows three seconds in, are not part of the start.
printf '[Default]\nTips=0\n' >"\$XDG_DATA_HOME/brenloft/brenloft.ini"
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" &
pid=\$!
sleep "$seconds"
kill \$pid
wait \$pid || true
EOF
chmod +x "$work/run.sh"
"$here/../platform/backend/gtk/tests/xserver.sh" "$work/run.sh" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    exit 1
}

python3 - "$work/callgrind.out" "$program" <<'EOF'
import re, subprocess, sys

out, program = sys.argv[1], sys.argv[2]
# Callgrind names each object and function once, then by number; the functions listed under
# the program's own object ran. Those the link already placed ahead of the rest of the code show
# under an unknown object ("???"): their names, found in the program, tell them apart.
objects, functions, current, ran, seen = {}, {}, None, [], set()
for line in open(out, errors="replace"):
    m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if m:
        if m.group(3):
            objects[m.group(2)] = m.group(3)
        if m.group(1) == "ob":
            current = objects.get(m.group(2))
        continue
    m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if m:
        if m.group(3):
            functions[m.group(2)] = m.group(3)
        if m.group(1) == "fn" and current in (program, "???"):
            name = re.sub(r"'\d+$", "", functions[m.group(2)])
            if name not in seen:
                seen.add(name)
                ran.append(name)
# Callgrind shows names demangled; the linker needs them as they stand in the program.
symbols = [m.group(1) for m in (re.match(r"^[0-9a-f]+ [tTWi] (.*)$", l) for l in
           subprocess.run(["nm", program], capture_output=True, text=True).stdout.splitlines()) if m]
plain = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True,
                       text=True).stdout.splitlines()
by_name = {}
for symbol, name in zip(symbols, plain):
    by_name.setdefault(name, []).append(symbol)
for name in ran:
    for symbol in by_name.get(name, []):
        print(symbol)
EOF
