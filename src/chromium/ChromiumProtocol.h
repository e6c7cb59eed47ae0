#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

#include "page/LoadStep.h"
#include "core/Bitmap.h"
#include "core/WebBrowser.h"

namespace vistrel {

class TDevToolsSession;

// What every browser on Chromium says to it and reads from its answers, over one session.

// The user agent a page gets when none is asked for: the browser's own, as a desktop browser
// sends it, from the answer to Browser.getVersion.
QString DesktopUserAgent(const QJsonObject& version);

// Browser-wide set-up before the first page: downloads refused (and reported as events) and
// targets reported as they come and go.
void SetUpBrowser(TDevToolsSession& session);

// The parameters of Browser.setDownloadBehavior that refuse the downloads of a browser context
// (empty: the browser's own) and report them as events.
QJsonObject RefuseDownloads(const QString& context = QString());

// The parameters of Target.setAutoAttach: every new page is held before it loads, so pop-ups
// can be closed before they reach out.
QJsonObject HoldNewPages();

// A page target of ours before it runs: the events of its loads and its console switched on.
void EnablePageEvents(TDevToolsSession& session, const QString& pageSession);

// The parameters of Emulation.setDeviceMetricsOverride for a desktop viewport drawn at
// scaleFactor device pixels per CSS pixel.
QJsonObject DeviceMetrics(QSize viewport, double scaleFactor);

// A page opened by a page: it starts with every request held back, and is closed.
void ClosePopUp(TDevToolsSession& session, const QString& target, const QString& pageSession);
// A target we do not watch (the browser's first page, workers): let run, and with detach, left.
void LetRun(TDevToolsSession& session, const QString& targetSession, bool detach);

// The parameters of Fetch.enable that hold every request of a page until it is let go; with
// answerLogins, a server's or proxy's request for a login is told as well (Fetch.authRequired).
QJsonObject HoldRequests(bool answerLogins = false);

// The answer to a Fetch.authRequired event: proxy's user and password for a challenge of that
// proxy, and no login for any other.
QJsonObject LoginAnswer(const QJsonObject& authRequired, const QUrl& proxy);

// The parameters of Network.setExtraHTTPHeaders.
QJsonObject ExtraHeaders(const QList<TRequestHeader>& headers);

// The parameters of Network.setCookies; a cookie without a domain belongs to page's host.
QJsonObject CookiesFor(const QList<TPageCookie>& cookies, const QString& page);

// The parameters of Emulation.setEmulatedMedia for what request asks of the page's media
// features; empty when it asks nothing.
QJsonObject EmulatedMedia(const TNavigateRequest& request);

// Nobody is there to answer: alerts and confirms are accepted, prompts cancelled.
void AnswerDialog(TDevToolsSession& session, const QJsonObject& dialog, const QString& pageSession);

// The address a main frame shows after Page.frameNavigated, or none for Chromium's error page.
QString CommittedUrl(const QJsonObject& frame);

// The HTTP status of a main document's response from Network.responseReceived, or 0 when the
// event is about something else.
int DocumentStatus(const QJsonObject& response, const QString& mainFrame);

// The address Page.navigate is given for url, or none when url is no absolute address (the
// load then fails with kNetInvalidUrl).
QString NavigableUrl(const QString& url);

// The number of a network error a batch meets, as the built-in engine reports it, from the
// error text of Page.navigate; any other error keeps its name.
QString NetErrorCode(const QString& errorText);
// The error text of a navigation that was cancelled or became a download.
bool IsAbortedNavigation(const QString& errorText);

// Why a target died, from the status of Target.targetCrashed.
QString CrashText(const QString& status);

// The parameters of Page.captureScreenshot for the whole viewport, and its picture decoded;
// none when the answer holds no picture.
QJsonObject WholeViewportShot();
std::optional<TBitmap> DecodeShot(const QJsonObject& result);

}  // namespace vistrel
