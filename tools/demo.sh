#!/bin/sh
# The demo for someone without the real site: the fake site serves a few videos made here with the
# ffmpeg tool, and Tarnwick reaches it through http_proxy. Its work folder (settings and task list)
# is kept in the build folder; downloads go to the usual save folder.
set -eu
BUILD=${1:-build}
DEMO=$BUILD/demo
mkdir -p "$DEMO"
if [ ! -s "$DEMO/clip.mp4" ]; then
    echo "Making the demo video..."
    ffmpeg -loglevel error -y -f lavfi -i testsrc=duration=30:size=640x360:rate=25 \
        -f lavfi -i sine=frequency=440:duration=30 -c:v libx264 -pix_fmt yuv420p \
        -c:a aac -shortest "$DEMO/clip.tmp.mp4"
    mv "$DEMO/clip.tmp.mp4" "$DEMO/clip.mp4"
fi
"$BUILD/tools/fakesite/fakesite" --port 0 --media "$DEMO/clip.mp4" >"$DEMO/site.txt" &
SITE=$!
trap 'kill $SITE 2>/dev/null || true' EXIT INT TERM
while ! grep -q "export http_proxy" "$DEMO/site.txt"; do
    kill -0 "$SITE" 2>/dev/null || { echo "The fake site did not start." >&2; exit 1; }
    sleep 0.1
done
PROXY=$(sed -n 's/.*export http_proxy=//p' "$DEMO/site.txt")
cat "$DEMO/site.txt"
echo
echo "Copy one of the watch-page addresses above (for example"
echo "http://www.youtube.com/watch?v=tWdemo00001) and paste it into Tarnwick."
http_proxy=$PROXY no_proxy= XDG_DATA_HOME="$(cd "$DEMO" && pwd)/data" \
    "$BUILD/downloader/tarnwick"
