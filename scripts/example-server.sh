# Sourced by the demo and endurance scripts: serves examples/site on 127.0.0.1 with the fixture
# server from $BUILD_DIR, sets $port to the port it picked, $refused to a port nothing listens
# on and $base to the site's address under a .localhost name (the engine maps such names to the
# loopback itself), and stops the server (by its PID) when the script exits. The engine started
# by these scripts resolves no other name, so nothing leaves the machine.
export QTWEBENGINE_CHROMIUM_FLAGS="--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost, EXCLUDE *.localhost\" ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
portfile=$(mktemp)
"$BUILD_DIR/tests/support/vistrel_fixture_server" "$PWD/examples/site" >"$portfile" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$portfile"' EXIT
for _ in $(seq 100); do
  grep -q '^PORT ' "$portfile" && break
  sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$portfile" | head -n1)
[ -n "$port" ] || { echo "the fixture server did not start" >&2; exit 1; }
refused=$((port + 1))
while (exec 3<>"/dev/tcp/127.0.0.1/$refused") 2>/dev/null; do refused=$((refused + 1)); done
base="http://example-site.localhost:$port"
echo "Serving examples/site on $base/"
