#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks what it holds: the given files, the
# dependencies found from the shared libraries, a valid desktop entry, clean man pages and, when
# lintian is installed, neither error nor warning from it.
# Usage: check-package.sh BUILD_DIR PATH...   (each PATH without its leading /)
set -euo pipefail
build=$1
shift
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/*.deb)
deb=${debs[0]}
status=0
fail() { echo "$*"; status=1; }

listing=$(dpkg-deb -c "$deb")
for path in "$@"; do
  grep -q " \./$path\$" <<<"$listing" || fail "missing from the package: /$path"
done

depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6webenginecore6 (>=' <<<"$depends" ||
  fail "dependencies were not found from the shared libraries: $depends"
grep -q 'libqt6httpserver6' <<<"$depends" || fail "the report server's library is no dependency: $depends"

dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/vistrel.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects vistrel.desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
[ -x "$work/root/usr/bin/$program" ] || fail "no program named $program"

if command -v man >/dev/null; then
  for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi
# The unpacked programs as an ordinary user with an empty environment: a refused page is filed
# with its reason, and the engine's helper keeps fontconfig quiet inside its sandbox.
if [ -x "$work/root/usr/bin/vistrel-batch" ]; then
  runner=()
  if [ "$(id -u)" -eq 0 ]; then runner=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
  chmod 755 "$work"
  home=$(mktemp -d)
  chmod 777 "$home"
  trap 'rm -rf "$work" "$home"' EXIT
  err=$("${runner[@]}" env -i HOME="$home" PATH=/usr/bin:/bin \
    "$work/root/usr/bin/vistrel-batch" --engine builtin -o "$home/out" "http://refused.localhost:9/" \
    2>&1 >/dev/null) && fail "a refused page was reported as good"
  grep -q "ERR_UNSAFE_PORT" "$home/out/results.csv" || fail "no row for the refused page: $err"
  ! grep -q "Fontconfig error" <<<"$err" || fail "the engine's children print: $err"
fi
# Debian's own checks: neither error nor warning.
if command -v lintian >/dev/null; then
  report=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
  problems=$(grep -E '^[EW]: ' <<<"$report" || true)
  [ -z "$problems" ] || fail "lintian: $problems"
fi
exit $status
