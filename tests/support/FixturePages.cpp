#include "FixturePages.h"

#include <QRegularExpression>
#include <algorithm>

namespace vistrel::fixture {

namespace {

QByteArray Html(const QByteArray& title, const QByteArray& body, const QByteArray& head = {}) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>html,body{margin:0;padding:0}</style>" + head + "</head><body>" + body +
         "</body></html>";
}

Response Page(const QByteArray& title, const QByteArray& body, const QByteArray& head = {}) {
  Response response;
  response.body = Html(title, body, head);
  return response;
}

Response NoContent() {
  Response response;
  response.status = 204;
  return response;
}

int IntArg(const QUrlQuery& query, const char* name, int fallback, int low, int high) {
  bool ok = false;
  const int value = query.queryItemValue(QString::fromLatin1(name)).toInt(&ok);
  return ok ? std::clamp(value, low, high) : fallback;
}

// "#rrggbb" from six hex digits, else fallback.
QByteArray ColourArg(const QString& text, const QByteArray& fallback) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{6}$"));
  return hex.match(text).hasMatch() ? "#" + text.toLatin1() : fallback;
}

QByteArray Css(unsigned rgb) { return "#" + QByteArray::number(rgb | 0x1000000u, 16).mid(1); }

QByteArray Box(int left, int top, int width, int height, const QByteArray& colour) {
  return "<div style=\"position:absolute;left:" + QByteArray::number(left) +
         "px;top:" + QByteArray::number(top) + "px;width:" + QByteArray::number(width) +
         "px;height:" + QByteArray::number(height) + "px;background:" + colour + "\"></div>";
}

// Bands of the palette, band px each, height px in all.
Response Tall(const QUrlQuery& query) {
  const int height = IntArg(query, "height", 20000, 1, 100000);
  const int band = IntArg(query, "band", 100, 10, 100000);
  QByteArray body;
  int index = 0;
  for (int top = 0; top < height; top += band, ++index) {
    const int rows = std::min(band, height - top);
    const unsigned colour = kBandColours[index % std::size(kBandColours)];
    body += "<div style=\"height:" + QByteArray::number(rows) + "px;background:" + Css(colour) +
            "\"></div>";
  }
  return Page("Tall", body);
}

Response Block(const QUrlQuery& query) {
  const QByteArray colour = ColourArg(query.queryItemValue("color"), "#ff0000");
  const QByteArray background = ColourArg(query.queryItemValue("bg"), "#ffffff");
  const int width = IntArg(query, "width", 200, 1, 60000);
  const int height = IntArg(query, "height", 100, 1, 60000);
  const int left = IntArg(query, "left", 0, 0, 60000);
  const int top = IntArg(query, "top", 0, 0, 60000);
  return Page("Block", Box(left, top, width, height, colour),
              "<style>html{background:" + background + "}</style>");
}

// Red, green / blue, yellow quarters of width x height at the top left, on white.
Response Quads(const QUrlQuery& query) {
  const int width = IntArg(query, "width", 1200, 2, 60000);
  const int height = IntArg(query, "height", 800, 2, 60000);
  const int halfWidth = width / 2;
  const int halfHeight = height / 2;
  return Page("Quads",
              Box(0, 0, halfWidth, halfHeight, "#ff0000") +
                  Box(halfWidth, 0, width - halfWidth, halfHeight, "#00ff00") +
                  Box(0, halfHeight, halfWidth, height - halfHeight, "#0000ff") +
                  Box(halfWidth, halfHeight, width - halfWidth, height - halfHeight, "#ffff00"));
}

Response Status(const QString& code) {
  Response response;
  bool ok = false;
  response.status = code.toInt(&ok);
  if (!ok || response.status < 200 || response.status > 599) response.status = 400;
  response.body = Html("Status", "<h1>Status " + QByteArray::number(response.status) + "</h1>");
  return response;
}

// A path of this server or an address on a loopback name (http or https), with nothing that could
// end a header line, a quoted string or a tag.
bool IsLocalTarget(const QString& to) {
  static const QRegularExpression localPath(QStringLiteral(
      "^(/(?!/)|https?://(127\\.0\\.0\\.1|localhost|[a-z0-9.-]+\\.localhost)(:[0-9]+)?/)"
      "[\\x21-\\x7e]*$"));
  static const QRegularExpression quoting(QStringLiteral("[\"'<>\\\\]"));
  return localPath.match(to).hasMatch() && !quoting.match(to).hasMatch();
}

Response LocalRedirect(const QString& to) {
  Response response;
  if (!IsLocalTarget(to)) return Status(QStringLiteral("400"));
  response.status = 302;
  response.headers.push_back({"Location", to.toLatin1()});
  return response;
}

// Its content comes after the load: a fetch (or with ?image an image) of /slow?ms=, with
// ?redirect by way of a redirect; then the page turns ?color (green by default), its title says
// "arrived" and its body is marked.
Response Late(const QUrlQuery& query) {
  const QByteArray colour = ColourArg(query.queryItemValue("color"), "#00ff00");
  const QByteArray ms = QByteArray::number(IntArg(query, "ms", 1500, 0, 600000));
  QByteArray slow = "/slow?ms=" + ms;
  if (query.hasQueryItem("redirect")) slow = "/redirect?to=" + slow;
  const QByteArray fetch =
      query.hasQueryItem("image")
          ? "var i = new Image(); i.onload = i.onerror = arrived; i.src = '" + slow + "';"
          : "fetch('" + slow + "').then(function (r) { return r.text(); }).then(arrived);";
  return Page("Late",
              "<script>function arrived() { document.title = 'arrived';"
              " document.documentElement.style.background = '" + colour + "';"
              " document.body.dataset.fetched = 'yes'; }"
              " addEventListener('load', function () { " + fetch + " });</script>");
}

// A white page height px tall whose only picture, at its foot, loads when scrolled into view
// and arrives ms after it was asked for.
Response Lazy(const QUrlQuery& query) {
  const int height = IntArg(query, "height", 6000, 1000, 60000);
  const QByteArray ms = QByteArray::number(IntArg(query, "ms", 0, 0, 600000));
  return Page("Lazy",
              "<div style=\"position:relative;height:" + QByteArray::number(height) +
                  "px\"><img loading=\"lazy\" src=\"/swatch/0000ff?ms=" + ms + "\" width=\"400\""
                  " height=\"300\" style=\"position:absolute;left:0;top:" +
                  QByteArray::number(height - 400) + "px\"></div>");
}

Response Swatch(const QString& colour, const QUrlQuery& query) {
  Response response;
  response.delayMs = IntArg(query, "ms", 0, 0, 600000);
  response.contentType = "image/svg+xml";
  response.body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
                  "<rect width=\"400\" height=\"300\" fill=\"" +
                  ColourArg(colour, "#000000") + "\"/></svg>";
  return response;
}

// What an entry finds of those before it: it reports its cookies, its storage and whether a
// service worker answers for it, then leaves a cookie, an item and a worker that takes over every
// later load of its origin (and reports once it does). Its reports carry its own query.
Response State() {
  return Page("State",
              "<h1>State</h1><script>var query = location.search || '?';"
              "new Image().src = '/state-seen' + query + '&cookie=' +"
              " encodeURIComponent(document.cookie) +"
              " '&storage=' + localStorage.getItem('left') +"
              " '&worker=' + !!navigator.serviceWorker.controller;"
              " document.cookie = 'left=1; max-age=3600'; localStorage.setItem('left', '1');"
              " navigator.serviceWorker.register('/state-worker.js')"
              ".then(function () { return navigator.serviceWorker.ready; })"
              ".then(function () { new Image().src = '/state-worker-ready' + query; });</script>");
}

Response StateWorker() {
  Response response;
  response.contentType = "text/javascript";
  response.body =
      "self.addEventListener('install', function () { self.skipWaiting(); });"
      "self.addEventListener('activate', function (e) { e.waitUntil(clients.claim()); });"
      "self.addEventListener('fetch', function (e) { e.respondWith(new Response("
      "'<h1>From the worker</h1>', {headers: {'Content-Type': 'text/html'}})); });";
  return response;
}

}  // namespace

bool AnswerTestRoute(const Request& request, Response& response) {
  const QString& path = request.path;
  if (path == "/page") {
    response = Page("Fixture page", "<h1>Fixture page</h1>");
  } else if (path == "/facts") {
    // A title with markup, quotes and a formula; two console errors, one of them uncaught.
    response = Page("&lt;b&gt;\"Fish\" &amp; 'chips'&lt;/b&gt;,=1+1 \xc3\xa9",
                    "<p>Facts</p><script>console.error('boom', 42);"
                    "setTimeout(function () { undefinedFunction(); }, 0);</script>");
  } else if (path == "/scheme") {
    response = Page("Scheme", "",
                    "<style>body { background: #ffffff }"
                    " @media (prefers-color-scheme: dark) { body { background: #000080 } }</style>");
  } else if (path == "/never") {
    response.never = true;
  } else if (path == "/interactive") {
    // The image never arrives, so the document stays interactive.
    response = Page("Interactive", "<p>Waiting for an image</p><img src=\"/never\">");
  } else if (path == "/slow") {
    response = Page("Slow", "<h1>Slow page</h1>");
    response.delayMs = IntArg(request.query, "ms", 1000, 0, 600000);
  } else if (path == "/late") {
    response = Late(request.query);
  } else if (path == "/ticker") {
    // The network is never quiet: a request every 100 ms for as long as the page is open.
    response = Page("Ticker", "<h1>Ticker</h1><script>setInterval(function () {"
                              " fetch('/ticker-tick'); }, 100);</script>");
  } else if (path == "/lazy") {
    response = Lazy(request.query);
  } else if (path.startsWith("/swatch/")) {
    response = Swatch(path.mid(8), request.query);
  } else if (path == "/csp") {
    // Forbids every script of its own, eval included.
    response = Page("No scripts", "<h1>No scripts</h1>");
    response.headers.push_back({"Content-Security-Policy", "script-src 'none'"});
  } else if (path.startsWith("/status/")) {
    response = Status(path.mid(8));
  } else if (path == "/popup") {
    response = Page("Pop-up",
                    "<h1>Opens a window</h1><script>window.open('/popup-target?inline');"
                    "</script>");
    response.body.replace("<body>", "<body onload=\"window.open('/popup-target?onload')\">");
  } else if (path == "/popup-storm") {
    // Opens windows without end: a burst at once, which it reports (how many window.open
    // calls handed back a window), then more on every tick.
    response = Page("Pop-up storm",
                    "<h1>Opens windows without end</h1><script>"
                    "function storm(n) { var opened = 0; for (var i = 0; i < n; ++i)"
                    " if (window.open('/popup-target?storm=' + i, '_blank')) ++opened;"
                    " return opened; }"
                    " new Image().src = '/popup-storm-done?opened=' + storm(200);"
                    " setInterval(function () { storm(20); }, 10);</script>");
  } else if (path == "/popup-target") {
    response = Page("Pop-up target", "<h1>Pop-up target</h1>");
  } else if (path == "/ua") {
    response =
        Page("User agent", "<p id=\"header\">" +
                               QString::fromUtf8(request.userAgent).toHtmlEscaped().toUtf8() +
                               "</p><script>new Image().src = '/ua-report?ua=' + "
                               "encodeURIComponent(navigator.userAgent);</script>");
  } else if (path.startsWith("/solid/")) {
    response = Page("Solid", {},
                    "<style>html{background:" + ColourArg(path.mid(7), "#ffffff") + "}</style>");
  } else if (path == "/block") {
    response = Block(request.query);
  } else if (path == "/quads") {
    response = Quads(request.query);
  } else if (path == "/tall") {
    response = Tall(request.query);
  } else if (path == "/push-state") {
    // Grows its own address past anything a row can hold, then keeps pushing.
    response = Page("Push state",
                    "<h1>Push state</h1><script>var tail = 'x';"
                    " while (tail.length < 200000) tail += tail;"
                    " for (var i = 0; i < 50; ++i)"
                    " history.pushState(null, '', '/push-state?' + i + tail);</script>");
  } else if (path == "/hang") {
    response = Page("Hang", "<h1>Hangs</h1><script>for (;;) {}</script>");
  } else if (path == "/dialogs") {
    response = Page("Dialogs",
                    "<script>alert('a'); var c = confirm('c'); var p = prompt('p', 'd');"
                    "new Image().src = '/dialogs-done?confirm=' + c + '&prompt=' + p;</script>");
  } else if (path == "/beforeunload") {
    response = Page("Before unload",
                    "<script>addEventListener('beforeunload', e => { e.preventDefault(); "
                    "e.returnValue = 'stay'; return 'stay'; });</script>");
  } else if (path == "/permission") {
    response = Page("Permission",
                    "<script>navigator.geolocation.getCurrentPosition("
                    "() => new Image().src = '/permission-result?geo=granted',"
                    "() => new Image().src = '/permission-result?geo=denied');</script>");
  } else if (path == "/download") {
    response.contentType = "application/octet-stream";
    response.headers.push_back({"Content-Disposition", "attachment; filename=\"fixture.bin\""});
    response.body = QByteArray(1024, 'x');
  } else if (path == "/stream") {
    // An HTML document that never ends.
    response.endless = true;
    response.body = "<p>" + QByteArray(16 * 1024, 'x') + "</p>\n";
  } else if (path == "/memory-hog") {
    // Keeps filling buffers outside the script heap, starting after ms, until mb are held.
    const int after = IntArg(request.query, "after", 0, 0, 600000);
    const int mb = IntArg(request.query, "mb", 2048, 32, 4096);
    response = Page("Memory hog",
                    "<h1>Memory hog</h1><script>var held = [];"
                    " setTimeout(function () { var timer = setInterval(function () {"
                    " if (held.length * 32 >= " +
                        QByteArray::number(mb) +
                        ") { clearInterval(timer); return; }"
                        " held.push(new Uint8Array(32 << 20).fill(1)); }, 10); }, " +
                        QByteArray::number(after) + ");</script>");
  } else if (path == "/auth") {
    response = Page("Unauthorized", "<h1>Unauthorized</h1>");
    response.status = 401;
    response.headers.push_back({"WWW-Authenticate", "Basic realm=\"fixture\""});
  } else if (path == "/redirect") {
    response = LocalRedirect(request.query.queryItemValue("to"));
  } else if (path == "/goto" || path == "/frame") {
    // Sends itself, or shows in a frame, ?to (a local address).
    const QString to = request.query.queryItemValue("to", QUrl::FullyDecoded);
    if (!IsLocalTarget(to))
      response = Status(QStringLiteral("400"));
    else
      response = path == "/goto"
                     ? Page("Goes on", "<script>location.href = '" + to.toLatin1() + "';</script>")
                     : Page("Frames", "<iframe src=\"" + to.toLatin1() + "\"></iframe>");
  } else if (path == "/state") {
    response = State();
  } else if (path == "/state-worker.js") {
    response = StateWorker();
  } else if (path == "/ua-report" || path == "/dialogs-done" || path == "/permission-result" ||
             path == "/popup-storm-done" || path == "/ticker-tick" || path == "/state-seen" ||
             path == "/state-worker-ready") {
    response = NoContent();  // the request line is what the tests read
  } else {
    return false;
  }
  return true;
}

}  // namespace vistrel::fixture
