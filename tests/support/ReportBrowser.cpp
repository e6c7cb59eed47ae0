/*
 * Drives one browser tab over the DevTools protocol. The constructor creates a blank target,
 * attaches to it and keeps the session id that addresses every later page command. Navigation,
 * script evaluation and screenshots are each a call on that session; only Open also listens for
 * events.
 */
#include "ReportBrowser.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonObject>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/WebBrowser.h"

namespace vistrel {

TReportBrowser::TReportBrowser(int width, int height) : session_(process_) {
  const QString target =
      session_.Call("Target.createTarget", {{"url", "about:blank"}}).value("targetId").toString();
  target_ = session_.Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})
                .value("sessionId")
                .toString();
  session_.Call("Page.enable", {}, target_);
  // A scale factor of 1 makes one CSS pixel one pixel of the screenshot.
  session_.Call("Emulation.setDeviceMetricsOverride",
                {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
                target_);
}

void TReportBrowser::Open(const QString& url) {
  QEventLoop loop;
  bool loaded = false;
  // Set before navigating so that the load event cannot be missed. It captures locals by
  // reference, hence the reset before returning.
  session_.OnEvent = [&](const QString& method, const QJsonObject&, const QString& session) {
    if (session == target_ && method == "Page.loadEventFired") {
      loaded = true;
      loop.quit();
    }
  };
  Navigate(url);
  // The event may come while Navigate is still waiting for its answer. A quit() before exec() has
  // no effect, so the flag decides whether to wait.
  if (!loaded) loop.exec();
  session_.OnEvent = nullptr;
}

void TReportBrowser::Navigate(const QString& url) {
  session_.Call("Page.navigate", {{"url", url}}, target_);
}

QJsonValue TReportBrowser::Evaluate(const QString& expression, quint32 timeoutMs) {
  // The call waits 5 seconds longer than the script may run, so that the page's own timeout is
  // reported first.
  const QJsonObject answer = session_.Call(
      "Runtime.evaluate",
      {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true},
       {"timeout", static_cast<double>(timeoutMs)}},
      target_, timeoutMs + 5000);
  if (answer.contains("exceptionDetails"))
    throw BrowserError(QJsonDocument(answer.value("exceptionDetails").toObject())
                           .toJson(QJsonDocument::Compact)
                           .toStdString());
  return answer.value("result").toObject().value("value");
}

void TReportBrowser::WaitFor(const QString& condition, quint32 timeoutMs) {
  // The page checks the condition every 10 ms and rejects after timeoutMs, which Evaluate turns
  // into a BrowserError. The limits are staggered: for 2000, the page gives up after 2000 ms, the
  // script limit is 7000 and the call's 12000. The condition is also wrapped in a JSON array and
  // stripped of its brackets, giving a quoted string for the message.
  Evaluate(QStringLiteral("new Promise((done, fail) => { const until = Date.now() + %2;"
                          " (function look() { if (%1) done(true);"
                          " else if (Date.now() > until) fail(new Error('not so: ' + %3));"
                          " else setTimeout(look, 10); })(); })")
               .arg(condition)
               .arg(timeoutMs)
               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{condition}).toJson(QJsonDocument::Compact))
                        .mid(1)
                        .chopped(1)),
           timeoutMs + 5000);
}

void TReportBrowser::Screenshot(const QString& path) {
  const QJsonObject shot = session_.Call("Page.captureScreenshot", {{"format", "png"}}, target_);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(QByteArray::fromBase64(shot.value("data").toString().toLatin1()));
}

}  // namespace vistrel
