#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <memory>

#include "core/WebBrowser.h"

class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace vistrel {

class TEnginePage;

// The browser on Qt WebEngine: one view whose size is the viewport, a private off-the-record
// profile, and a page that is replaced when its renderer dies or stops answering.
//
// Ready state: "loading" from Navigate2 until the new document has committed (the old one
// answers scripts until then), then the document's own state, and complete only once the
// navigation has finished. A renderer that dies or a page that does not answer a script in
// time ends the navigation as failed ("renderer killed", "renderer crashed", "not responding").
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
  QString PageFailure() const override { return QString(); }

  // How long a script may take before the page counts as not responding.
  void SetScriptTimeout(quint32 milliseconds) { scriptTimeoutMs_ = milliseconds; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct DocumentState {
    bool stale = true;  // still the document from before the last Navigate2
    int readyState = 0;
  };

  void ReplacePage();
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  void OnRenderProcessTerminated(int status);
  // Ends the current navigation as failed with statusCode, when one is under way.
  void FailNavigation(const QString& statusCode);
  void ReportNavigateError(const QString& statusCode);

  // Runs script in a world of its own; raises BrowserError when the page is gone or does not
  // answer in time (and marks it as not responding).
  QVariant RunScript(const QString& script);
  bool CanScript() const { return documentLive_ && !pageHung_; }
  DocumentState QueryDocument();

  void FitViewToHost();
  void PumpEvents(quint32 milliseconds);
  void WaitForFrame();
  TBitmap GrabFrame();
  void DrawInParts(TBitmap& target, QSize viewport);
  QPoint ScrollTo(QPoint position);

  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<TEnginePage> page_;
  QPointer<QWebEngineView> view_;
  QString FUserAgent;
  quint32 scriptTimeoutMs_ = 5000;
  bool navigated_ = false;
  bool awaitingStart_ = false;  // Navigate2 called, its start not reported yet
  bool loading_ = false;        // a navigation is under way
  bool documentLive_ = false;   // a document has committed and its renderer is alive
  bool pageHung_ = false;       // a script went unanswered; the page is replaced at Navigate2
  qint64 lastResizeMs_ = 0;
  int frameToken_ = 0;
};

}  // namespace vistrel
