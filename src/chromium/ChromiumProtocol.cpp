#include "chromium/ChromiumProtocol.h"

#include <QByteArray>
#include <QHash>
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

void SetUpBrowser(TDevToolsSession& session) {
  session.Send("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}});
  session.Send("Target.setDiscoverTargets", {{"discover", true}});
}

QJsonObject HoldNewPages() {
  return {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}};
}

void EnablePageEvents(TDevToolsSession& session, const QString& pageSession) {
  session.Send("Page.enable", {}, pageSession);
  session.Send("Network.enable", {}, pageSession);
}

QJsonObject DeviceMetrics(QSize viewport) {
  return {{"width", viewport.width()},
          {"height", viewport.height()},
          {"deviceScaleFactor", 1},
          {"mobile", false}};
}

void ClosePopUp(TDevToolsSession& session, const QString& target, const QString& pageSession) {
  // The opener waits for its window to start, so the pop-up must run, but with nothing to load:
  // it runs only once Chromium has taken up the hold on its requests.
  session.Send("Fetch.enable", {{"patterns", QJsonArray{QJsonObject{{"urlPattern", "*"}}}}},
               pageSession, [&session, target, pageSession](const TDevToolsSession::TAnswer&) {
                 session.Send("Runtime.runIfWaitingForDebugger", {}, pageSession);
                 session.Send("Target.closeTarget", {{"targetId", target}});
               });
}

void LetRun(TDevToolsSession& session, const QString& targetSession, bool detach) {
  session.Send("Runtime.runIfWaitingForDebugger", {}, targetSession);
  if (detach) session.Send("Target.detachFromTarget", {{"sessionId", targetSession}});
}

void AnswerDialog(TDevToolsSession& session, const QJsonObject& dialog,
                  const QString& pageSession) {
  const bool accept = dialog.value("type").toString() != QLatin1String("prompt");
  session.Send("Page.handleJavaScriptDialog", {{"accept", accept}}, pageSession);
}

QString CommittedUrl(const QJsonObject& frame) {
  const QString url = frame.value("url").toString() + frame.value("urlFragment").toString();
  return url.startsWith(QLatin1String("chrome-error:")) ? QString() : url;
}

int DocumentStatus(const QJsonObject& response, const QString& mainFrame) {
  if (response.value("type").toString() != QLatin1String("Document") ||
      response.value("frameId").toString() != mainFrame)
    return 0;
  return response.value("response").toObject().value("status").toInt();
}

QString NavigableUrl(const QString& url) {
  const QUrl parsed(url, QUrl::TolerantMode);
  if (!parsed.isValid() || parsed.isRelative()) return QString();
  return parsed.toString(QUrl::FullyEncoded);
}

QString NetErrorCode(const QString& errorText) {
  static const QHash<QString, int> codes{
      {"net::ERR_ABORTED", -3},
      {"net::ERR_TIMED_OUT", -7},
      {"net::ERR_CONNECTION_CLOSED", -100},
      {"net::ERR_CONNECTION_RESET", -101},
      {"net::ERR_CONNECTION_REFUSED", -102},
      {"net::ERR_CONNECTION_ABORTED", -103},
      {"net::ERR_CONNECTION_FAILED", -104},
      {"net::ERR_NAME_NOT_RESOLVED", -105},
      {"net::ERR_INTERNET_DISCONNECTED", -106},
      {"net::ERR_SSL_PROTOCOL_ERROR", -107},
      {"net::ERR_ADDRESS_INVALID", -108},
      {"net::ERR_ADDRESS_UNREACHABLE", -109},
      {"net::ERR_CONNECTION_TIMED_OUT", -118},
      {"net::ERR_NAME_RESOLUTION_FAILED", -137},
      {"net::ERR_CERT_COMMON_NAME_INVALID", -200},
      {"net::ERR_CERT_DATE_INVALID", -201},
      {"net::ERR_CERT_AUTHORITY_INVALID", -202},
      {"net::ERR_CERT_INVALID", -207},
      {"net::ERR_INVALID_URL", -300},
      {"net::ERR_DISALLOWED_URL_SCHEME", -301},
      {"net::ERR_UNKNOWN_URL_SCHEME", -302},
      {"net::ERR_TOO_MANY_REDIRECTS", -310},
      {"net::ERR_EMPTY_RESPONSE", -324},
      {"net::ERR_INVALID_RESPONSE", -320},
  };
  const auto found = codes.constFind(errorText);
  if (found != codes.constEnd()) return QString::number(*found);
  return errorText.startsWith(QLatin1String("net::")) ? errorText.mid(5) : errorText;
}

bool IsAbortedNavigation(const QString& errorText) {
  return errorText == QLatin1String("net::ERR_ABORTED");
}

QString CrashText(const QString& status) {
  if (status == QLatin1String("killed")) return QStringLiteral("renderer killed");
  if (status == QLatin1String("crashed")) return QStringLiteral("renderer crashed");
  return QStringLiteral("renderer ended");
}

// Chromium draws the viewport off screen, with no frame size limit of a window.
QJsonObject WholeViewportShot() {
  return {{"format", "png"}, {"fromSurface", true}, {"optimizeForSpeed", true}};
}

std::optional<TBitmap> DecodeShot(const QJsonObject& result) {
  const QImage image =
      QImage::fromData(QByteArray::fromBase64(result.value("data").toString().toLatin1()), "PNG");
  if (image.isNull()) return std::nullopt;
  return FromQImage(image);
}

}  // namespace vistrel
