#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <memory>

#include "chromium/RendererMemoryWatch.h"
#include "core/WebBrowser.h"

namespace vistrel {

class TChromiumProcess;
class TDevToolsSession;

// The browser on the system's Chromium, driven over the DevTools protocol: a browser process of
// its own (restarted when it dies), one page target at a time with the panel's size as its
// viewport, dialogs dismissed, pop-ups closed before they load, downloads refused and
// certificate errors failing the load.
//
// Each entry gets a fresh target: navigating to about:blank closes the previous one. Ready state
// reads "loading" from Navigate2 until the new document has committed, and complete once the
// load event has fired. A target that dies, a page that does not answer a script in time and a
// browser that ends fail the navigation ("renderer killed", "renderer crashed", "not
// responding", "browser ended"), and so does a renderer ended for passing the memory limit
// ("memory limit").
class TChromiumBrowser final : public IWebBrowser {
 public:
  // Starts the browser; raises BrowserError when Chromium is missing or does not start.
  explicit TChromiumBrowser(IBrowserPanel& panel);
  ~TChromiumBrowser() override;

  void Navigate2(const TNavigateRequest& request) override;
  int ReadyState() override;
  bool HasDocument() override;
  int ReadPageInteger(const QString& chain) override;
  void WritePageValue(const QString& chain, const QString& value) override;
  bool DrawDocument(TBitmap& target) override;
  int Width() override { return panel_.Width(); }
  int Height() override { return panel_.Height(); }
  void SetUserAgent(const QString& agent) override { FUserAgent = agent; }
  QString UserAgent() const override { return FUserAgent; }
  QString Url() const override { return url_; }
  QString PageFailure() const override { return failure_; }
  void SetPageMemoryLimit(int megabytes) override { memoryWatch_.SetLimit(megabytes); }

  // How long a script may take before the page counts as not responding.
  void SetScriptTimeout(quint32 milliseconds) { scriptTimeoutMs_ = milliseconds; }
  // The process id of the browser, 0 when none runs.
  qint64 BrowserPid() const;

 private:
  void StartBrowser();
  void StopBrowser();
  bool BrowserRunning() const;
  void OnEvent(const QString& method, const QJsonObject& params, const QString& session);
  void OnPageEvent(const QString& method, const QJsonObject& params);
  void OnAttached(const QJsonObject& params);
  void OnBrowserClosed();

  // Closes the current target and opens a fresh blank one, set up and attached.
  void OpenTarget();
  void CloseTarget();
  bool PageUsable() const { return !sessionId_.isEmpty() && !pageHung_; }
  void ApplyViewport();
  // Runs script in the page; raises BrowserError when the page is gone, the script throws, or
  // the page does not answer in time (and marks it as not responding).
  QJsonValue Evaluate(const QString& script);
  QJsonObject PageCall(const QString& method, const QJsonObject& params, quint32 timeoutMs);

  void StartNavigation(const QString& url);
  void OnNavigateAnswer(const QJsonObject& result);
  void FailNavigation(const QString& statusCode);
  void ReportNavigateError(const QString& statusCode);

  IBrowserPanel& panel_;
  std::unique_ptr<TChromiumProcess> process_;
  std::unique_ptr<TDevToolsSession> session_;
  QString defaultUserAgent_;
  QString FUserAgent;
  quint32 scriptTimeoutMs_ = 5000;
  TRendererMemoryWatch memoryWatch_;

  QHash<QString, QString> attached_;  // target id -> session id, for targets we opened
  QSet<QString> startupTargets_;      // the pages the browser started with
  QString targetId_;
  QString sessionId_;
  QSize viewport_;  // the size the target was last given

  QString url_;
  QString failure_;
  QString navigationUrl_;  // the address the current navigation asked for
  bool navigated_ = false;
  bool loading_ = false;    // a navigation is under way
  bool committed_ = false;  // the document of the current navigation has committed
  bool loaded_ = false;     // its load event has fired
  bool pageHung_ = false;
  bool expectingTarget_ = false;  // a target of ours is being opened
  int navigation_ = 0;            // counts navigations, so late answers are told apart
};

}  // namespace vistrel
