#!/usr/bin/env bash
# Sets up a new machine, builds, serves the bundled example site on 127.0.0.1 and runs one
# unattended batch over it (headless when there is no display). Thumbnails go to the folder
# given as the first argument, demo-output/ by default.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh

out=$(realpath -m "${1:-demo-output}")
rm -rf "$out/Good" "$out/Failed"
mkdir -p "$out"

[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen

# The fixture server picks a free port and prints it.
portfile=$(mktemp)
build/tests/support/vistrel_fixture_server "$root/examples/site" >"$portfile" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$portfile"' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$portfile" && break
  sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$portfile" | head -n1)
[ -n "$port" ] || { echo "demo: the fixture server did not start" >&2; exit 1; }
echo "Serving examples/site on http://127.0.0.1:$port/"

sed "s#@BASE@#http://127.0.0.1:$port#" examples/domains.txt.in >"$out/domains.txt"
sed -e "s#@OUT@#$out#" -e "s#@EXAMPLES@#$root/examples#" examples/vistrel.ini.in >"$out/vistrel.ini"

# "Close on complete" is set in the settings, so the program ends by itself.
timeout 900 build/src/app/vistrel -start -config "$out/vistrel.ini"

echo "Thumbnails written:"
for folder in Good Failed; do
  find "$out/$folder" -type f -printf "  $folder/%f  %s bytes\n" 2>/dev/null | sort
done
