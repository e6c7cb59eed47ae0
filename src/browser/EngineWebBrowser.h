#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "browser/EngineLoad.h"
#include "browser/PageScripts.h"
#include "browser/ScriptCalls.h"
#include "core/WebBrowser.h"

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace vistrel {

class TEnginePage;
class TResizeClock;

// The browser on Qt WebEngine: one view whose size is the viewport, a private off-the-record
// profile, and a page that is replaced when its renderer dies or stops answering.
//
// Ready state: "loading" from Navigate2 until the new document has committed (the old one
// answers scripts until then), then the document's own state, and complete only once the
// navigation has finished. A renderer that dies, a page that does not answer a script in time
// or a response that turns into a download ends the navigation as failed ("renderer killed",
// "renderer crashed", "not responding", "download"); a viewport that no bitmap can hold is
// refused before anything loads. Each of these, and a renderer that dies later, is the page's
// failure until the next Navigate2. The page's renderer is watched while it lives: once its
// resident memory passes the page memory limit it is ended, and the page fails with
// "memory limit".
class TWebBrowser final : public QObject, public IWebBrowser {
 public:
  // The view is made a child of parent, which it keeps filling.
  explicit TWebBrowser(QWidget* parent = nullptr);
  ~TWebBrowser() override;

  QWidget* View() const;

  void Navigate2(const TNavigateRequest& request) override;
  int ReadyState() override;
  bool HasDocument() override;
  int ReadPageInteger(const QString& chain) override;
  void WritePageValue(const QString& chain, const QString& value) override;
  bool DrawDocument(TBitmap& target) override;
  int Width() override;
  int Height() override;
  void SetUserAgent(const QString& agent) override;
  QString UserAgent() const override { return FUserAgent; }
  QString Url() const override;
  QString PageFailure() const override { return failure_.Reason(); }

  // The renderer process of the page shown; 0 when there is none.
  qint64 RendererPid() const;

  // How long a script may take before the page counts as not responding.
  void SetScriptTimeout(quint32 milliseconds) { scripts_.SetTimeout(milliseconds); }

  // Resident memory in MB that the page's renderer may use; 0 or less: no limit.
  void SetPageMemoryLimit(int megabytes) override { memoryLimitMb_ = megabytes; }

 private:
  void ReplacePage();
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  void OnRenderProcessTerminated(int status);
  void OnDownloadRequested(QWebEngineDownloadRequest* download);
  // Records reason as what ended the page, and fails the navigation with it.
  void EndPage(const QString& reason);
  // Ends the page's renderer when it is over the memory limit.
  void CheckMemory();
  // Ends the current navigation as failed with statusCode, when one is under way.
  void FailNavigation(const QString& statusCode);
  void ReportNavigateError(const QString& statusCode);

  // Runs script in a world of its own; raises BrowserError when the page is gone or does not
  // answer in time (and marks it as not responding).
  QVariant RunScript(const QString& script);
  bool CanScript() const { return documentLive_ && !pageHung_; }
  TDocumentState QueryDocument();

  void FitViewToHost();

  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<TEnginePage> page_;
  QPointer<QWebEngineView> view_;
  std::unique_ptr<TResizeClock> resizeClock_;
  TScriptCalls scripts_;
  QString FUserAgent;
  int memoryLimitMb_ = 1024;
  QTimer memoryWatch_;
  bool navigated_ = false;
  TLoadTracker load_;
  bool documentLive_ = false;  // a document has committed and its renderer is alive
  bool pageHung_ = false;      // a script went unanswered; the page is replaced at Navigate2
  TPageFailure failure_;
};

}  // namespace vistrel
