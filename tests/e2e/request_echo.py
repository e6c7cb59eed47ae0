"""A page server that is also a forward proxy, for the tests of what goes with a page's requests.

/bands answers a page of three bands, each green when its request carried what it should (the
test header, the test cookie alone, the dark colour scheme) and red otherwise. Requested through
it as a proxy (an absolute address), it asks for Basic credentials first and then serves the same
pages. Every request is logged as a JSON line: path, proxied, the test header, the cookies.
Prints its port, then serves until it is ended.
"""
import base64
import http.server
import json
import sys
from urllib.parse import urlsplit

LOG = sys.argv[1]
LOGIN = "Basic " + base64.b64encode(b"user:secret").decode()

BANDS = """<!doctype html><html><head><style>
body {{ margin: 0; overflow: hidden }} div {{ height: 200px; background: #ff0000 }}
@media (prefers-color-scheme: dark) {{ #dark {{ background: #00ff00 }} }}
</style></head><body>
<div style="background: {header}"></div><div style="background: {cookie}"></div>
<div id="dark"></div><img src="/pixel.png" width="1" height="1"></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        proxied = "://" in self.path
        if proxied and self.headers.get("Proxy-Authorization") != LOGIN:
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="test"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = urlsplit(self.path).path
        header = self.headers.get("X-Vistrel-Test", "")
        cookie = self.headers.get("Cookie", "")
        with open(LOG, "a") as log:
            log.write(json.dumps({"path": path, "proxied": proxied, "header": header,
                                  "cookie": cookie}) + "\n")
        green = lambda ok: "#00ff00" if ok else "#ff0000"
        body = BANDS.format(header=green(header == "kept: as sent"),
                            cookie=green(cookie == "flavour=oat")).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html" if path == "/bands" else "image/png")
        self.send_header("Content-Length", str(len(body) if path == "/bands" else 0))
        self.end_headers()
        if path == "/bands":
            self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
