/*
 * Builds the parameter objects of DevTools commands and reads plain values out of answers and
 * events; for a few short exchanges it sends the commands itself. The functions keep no state of
 * their own, so the order of steps is up to the caller: a page is held as it attaches, gets its
 * events and settings, and only then is let run. Input that cannot be used gives a neutral result,
 * such as an empty string, 0 or no bitmap, which callers test for before they go on.
 */
#include "chromium/ChromiumProtocol.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QUrl>

#include "chromium/DevToolsSession.h"
#include "imaging/QtImage.h"

namespace vistrel {

QString DesktopUserAgent(const QJsonObject& version) {
  return version.value("userAgent")
      .toString()
      .replace(QLatin1String("HeadlessChrome/"), QLatin1String("Chrome/"));
}

QJsonObject RefuseDownloads(const QString& context) {
  QJsonObject parameters{{"behavior", "deny"}, {"eventsEnabled", true}};
  if (!context.isEmpty()) parameters.insert("browserContextId", context);
  return parameters;
}

void SetUpBrowser(TDevToolsSession& session) {
  session.Send("Browser.setDownloadBehavior", RefuseDownloads());
  session.Send("Target.setDiscoverTargets", {{"discover", true}});
}

QJsonObject HoldNewPages() {
  // With flatten, the messages of each attached target travel over the one connection marked with
  // a session id, which is what lets a page be addressed by its session. A held target does
  // nothing until it is sent Runtime.runIfWaitingForDebugger, so each way of handling one has to
  // end in that command.
  return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
}

void EnablePageEvents(TDevToolsSession& session, const QString& pageSession) {
  // Nothing here waits for an answer. Send these while the page is still held, or the first events
  // of its load are missed.
  session.Send("Page.enable", {}, pageSession);
  session.Send("Network.enable", {}, pageSession);
  // For the console's errors and the page's uncaught exceptions.
  session.Send("Runtime.enable", {}, pageSession);
  session.Send("Log.enable", {}, pageSession);
}

QJsonObject DeviceMetrics(QSize viewport, double scaleFactor) {
  return {{"width", viewport.width()},
          {"height", viewport.height()},
          {"deviceScaleFactor", scaleFactor},
          {"mobile", false}};
}

void ClosePopUp(TDevToolsSession& session, const QString& target, const QString& pageSession) {
  // The opener waits for its window to start, so the pop-up must run, but with nothing to load:
  // it runs only once Chromium has taken up the hold on its requests.
  session.Send("Fetch.enable", HoldRequests(), pageSession,
               [&session, target, pageSession](const TDevToolsSession::TAnswer&) {
                 // The answer is not looked at, so the pop-up is released and closed even when the
                 // hold was refused. Both ids are copied because this runs after ClosePopUp has
                 // returned; the session is held by reference.
                 session.Send("Runtime.runIfWaitingForDebugger", {}, pageSession);
                 session.Send("Target.closeTarget", {{"targetId", target}});
               });
}

void LetRun(TDevToolsSession& session, const QString& targetSession, bool detach) {
  // The release goes first: once detached, the session id no longer reaches the target.
  session.Send("Runtime.runIfWaitingForDebugger", {}, targetSession);
  if (detach) session.Send("Target.detachFromTarget", {{"sessionId", targetSession}});
}

QJsonObject HoldRequests(bool answerLogins) {
  QJsonObject hold{{"patterns", QJsonArray{QJsonObject{{"urlPattern", "*"}}}}};
  if (answerLogins) hold.insert("handleAuthRequests", true);
  return hold;
}

QJsonObject LoginAnswer(const QJsonObject& authRequired, const QUrl& proxy) {
  const QJsonObject challenge = authRequired.value("authChallenge").toObject();
  // A site's own challenge has the source "Server", so the proxy's password is not given to a
  // site. A proxy without a user name has nothing to offer, and its challenge is cancelled too.
  const bool ours = challenge.value("source").toString() == QLatin1String("Proxy") &&
                    !proxy.userName().isEmpty();
  QJsonObject answer{{"response", ours ? "ProvideCredentials" : "CancelAuth"}};
  if (ours) {
    answer.insert("username", proxy.userName());
    answer.insert("password", proxy.password());
  }
  return {{"requestId", authRequired.value("requestId")}, {"authChallengeResponse", answer}};
}

QJsonObject ExtraHeaders(const QList<TRequestHeader>& headers) {
  QJsonObject named;
  // A repeated name replaces the earlier value: X: 1 followed by X: 2 leaves only X: 2.
  for (const TRequestHeader& header : headers) named.insert(header.Name, header.Value);
  return {{"headers", named}};
}

QJsonObject CookiesFor(const QList<TPageCookie>& cookies, const QString& page) {
  QJsonArray list;
  for (const TPageCookie& cookie : cookies) {
    QJsonObject item{{"name", cookie.Name},
                     {"value", cookie.Value},
                     {"path", cookie.Path.isEmpty() ? QStringLiteral("/") : cookie.Path},
                     {"secure", cookie.Secure},
                     {"httpOnly", cookie.HttpOnly}};
    // Chromium needs either a domain or a URL to place a cookie. From the URL it takes the host
    // alone, so such a cookie does not go to subdomains.
    if (cookie.Domain.isEmpty()) {
      item.insert("url", page);
    } else {
      item.insert("domain", cookie.Domain);
    }
    list.append(item);
  }
  return {{"cookies", list}};
}

QJsonObject EmulatedMedia(const TNavigateRequest& request) {
  QJsonArray features;
  if (request.ReducedMotion)
    features.append(QJsonObject{{"name", "prefers-reduced-motion"}, {"value", "reduce"}});
  if (request.DarkScheme)
    features.append(QJsonObject{{"name", "prefers-color-scheme"}, {"value", "dark"}});
  return features.isEmpty() ? QJsonObject() : QJsonObject{{"features", features}};
}

void AnswerDialog(TDevToolsSession& session, const QJsonObject& dialog,
                  const QString& pageSession) {
  // The page's script stands still until its dialog is handled. Everything but a prompt is
  // accepted, so a "beforeunload" question does not keep the page from being left.
  const bool accept = dialog.value("type").toString() != QLatin1String("prompt");
  session.Send("Page.handleJavaScriptDialog", {{"accept", accept}}, pageSession);
}

QString CommittedUrl(const QJsonObject& frame) {
  // Chromium reports the fragment apart from the URL and with its "#", so "/a" and "#b" join to
  // "/a#b".
  const QString url = frame.value("url").toString() + frame.value("urlFragment").toString();
  return url.startsWith(QLatin1String("chrome-error:")) ? QString() : url;
}

int DocumentStatus(const QJsonObject& response, const QString& mainFrame) {
  // Frames inside the page load documents as well, so the type alone is not enough: a 404 in an
  // embedded frame gives 0 here.
  if (response.value("type").toString() != QLatin1String("Document") ||
      response.value("frameId").toString() != mainFrame)
    return 0;
  return response.value("response").toObject().value("status").toInt();
}

QString NavigableUrl(const QString& url) {
  const QUrl parsed(url, QUrl::TolerantMode);
  // A bare "page.html" has no scheme, counts as relative and gives an empty string. A space in a
  // path is tolerated and comes out as %20.
  if (!parsed.isValid() || parsed.isRelative()) return QString();
  return parsed.toString(QUrl::FullyEncoded);
}

QString NetErrorCode(const QString& errorText) {
  const QString name =
      errorText.startsWith(QLatin1String("net::")) ? errorText.mid(5) : errorText;
  // The lookup takes the name without its "net::" prefix; 0 means it has no number for it, and the
  // bare name is returned.
  const int code = NetErrorCodeOf(name);
  return code != 0 ? QString::number(code) : name;
}

bool IsAbortedNavigation(const QString& errorText) {
  // Compares the raw text, so it has to be asked before NetErrorCode takes the prefix off.
  return errorText == QLatin1String("net::ERR_ABORTED");
}

QString CrashText(const QString& status) {
  if (status == QLatin1String("killed")) return QStringLiteral("renderer killed");
  if (status == QLatin1String("crashed")) return QStringLiteral("renderer crashed");
  // Any other status still gives a text, so a caller that tests a failure text for emptiness sees
  // the crash.
  return QStringLiteral("renderer ended");
}

// Chromium draws the viewport off screen, with no frame size limit of a window.
QJsonObject WholeViewportShot() {
  // PNG loses nothing; optimizeForSpeed only trades a larger answer for quicker encoding.
  return {{"format", "png"}, {"fromSurface", true}, {"optimizeForSpeed", true}};
}

std::optional<TBitmap> DecodeShot(const QJsonObject& result) {
  // The picture arrives as base64 text. Missing or damaged data leaves a null image, which becomes
  // nullopt.
  const QImage image =
      QImage::fromData(QByteArray::fromBase64(result.value("data").toString().toLatin1()), "PNG");
  if (image.isNull()) return std::nullopt;
  return FromQImage(image);
}

}  // namespace vistrel
