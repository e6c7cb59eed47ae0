#!/usr/bin/env bash
# Sets up a new machine, builds, serves the bundled example site on 127.0.0.1 and runs one
# unattended batch over it; the program runs headless by itself when there is no display.
# Thumbnails go to the folder given as the first argument, demo-output/ by default. BUILD_DIR
# names the build folder.
# ENGINE=chromium loads the pages in the system's Chromium instead of the built-in engine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export BUILD_DIR="${BUILD_DIR:-build}"
scripts/setup.sh

out=$(realpath -m "${1:-demo-output}")
rm -rf "$out/Good" "$out/Failed"
mkdir -p "$out"

source scripts/example-server.sh

sed -e "s#@BASE@#$base#" -e "s#@REFUSED_PORT@#$refused#" \
  examples/domains.txt.in >"$out/domains.txt"
sed -e "s#@OUT@#$out#" -e "s#@EXAMPLES@#$root/examples#" examples/vistrel.ini.in >"$out/vistrel.ini"
if [ "${ENGINE:-builtin}" = chromium ]; then
  echo "Engine=1" >>"$out/vistrel.ini"
  # Nothing but this machine is reached.
  export VISTREL_CHROMIUM_FLAGS="--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost, EXCLUDE *.localhost\" ${VISTREL_CHROMIUM_FLAGS:-}"
fi

# "Close on complete" is set in the settings, so the program ends by itself. The engine's own
# messages go to a log; an error of the run is written there too and ends it with a failure.
echo "Grabbing $(grep -c . "$out/domains.txt") pages..."
SECONDS=0
if ! timeout 900 "$BUILD_DIR/src/app/vistrel" -start -config "$out/vistrel.ini" 2>"$out/vistrel.log"; then
  echo "demo: the run failed; its messages follow ($out/vistrel.log)" >&2
  cat "$out/vistrel.log" >&2
  exit 1
fi
echo "Done in $SECONDS s. Thumbnails written to $out:"
for folder in Good Failed; do
  find "$out/$folder" -type f -printf "  $folder/%f  %s bytes\n" 2>/dev/null | sort
done
echo "Every entry, its outcome and why: $out/report.html (and $out/results.csv)"
