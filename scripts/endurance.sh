#!/usr/bin/env bash
# Endurance run: one unattended batch of N entries (500 by default) cycling through the example
# site at the default settings. Every 50 thumbnails it prints the memory of the program with its
# engine processes and the program's open files; at the end it checks that every entry was filed
# in Good or Failed and that no engine process outlived the program, and prints pages per minute.
# Usage: scripts/endurance.sh [entries] [output folder]. Needs a build (BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
entries="${1:-500}"
out=$(realpath -m "${2:-endurance-output}")
rm -rf "$out/Good" "$out/Failed"
mkdir -p "$out"
source scripts/example-server.sh

# Each entry gets its own query, so that every thumbnail has a name of its own.
mapfile -t pages < <(sed -e "s#@BASE@#$base#" -e "s#@REFUSED_PORT@#$refused#" \
  examples/domains.txt.in)
for ((i = 0; i < entries; i++)); do
  page=${pages[i % ${#pages[@]}]}
  [[ $page == *\?* ]] && echo "$page&run=$i" || echo "$page?run=$i"
done >"$out/domains.txt"
printf 'DomainsFile=%s\r\nOutFolder=%s\r\nCloseOnComplete=1\r\nOutFileName=2\r\nIncludeQueryParams=1\r\n' \
  "$out/domains.txt" "$out" >"$out/vistrel.ini"

# Resident memory in MB of a process and all its descendants.
tree_rss() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END { for (p in rss) { q = p; while (q != "" && q != root && q in parent && q != 1) q = parent[q];
          if (q == root) total += rss[p] } printf "%.0f", total / 1024 }'
}
descendants() { ps -e -o pid=,ppid= | awk -v root="$1" '$2 == root { print $1 }'; }
filed() { find "$out/Good" "$out/Failed" -type f 2>/dev/null | wc -l; }

SECONDS=0
"$BUILD_DIR/src/app/vistrel" -start -config "$out/vistrel.ini" 2>"$out/vistrel.log" &
program=$!
engine_pids=()
next=50
printf '%8s %8s %10s %6s\n' entries seconds "memory MB" files
while kill -0 "$program" 2>/dev/null; do
  mapfile -t -O "${#engine_pids[@]}" engine_pids < <(descendants "$program")
  if [ "$(filed)" -ge "$next" ]; then
    printf '%8d %8d %10s %6s\n' "$next" "$SECONDS" "$(tree_rss "$program")" \
      "$(ls "/proc/$program/fd" 2>/dev/null | wc -l)"
    next=$((next + 50))
  fi
  sleep 1
done
status=0
wait "$program" || status=$?
elapsed=$SECONDS

count=$(filed)
left=0
sleep 2  # the engine processes end once they see the program gone
for pid in $(printf '%s\n' "${engine_pids[@]}" | sort -u); do
  kill -0 "$pid" 2>/dev/null && { left=$((left + 1)); ps -o pid=,args= -p "$pid" >&2 || true; }
done
echo "Exit status $status; $count of $entries entries filed ($(ls "$out/Good" | wc -l) good);" \
  "$left engine processes left running"
awk -v n="$entries" -v s="$elapsed" 'BEGIN { printf "%d s in all: %.1f pages per minute, %.2f s per page\n", s, n * 60 / s, s / n }'
[ "$status" -eq 0 ] && [ "$count" -eq "$entries" ] && [ "$left" -eq 0 ]
