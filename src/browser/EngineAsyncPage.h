#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

#include "browser/AddressRule.h"
#include "page/AsyncPage.h"
#include "browser/EngineLoad.h"
#include "browser/ScriptCalls.h"

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace vistrel {

class TAddressInterceptor;
class TEnginePage;
class TRequestWatch;
class TResizeClock;
class TViewDraw;

// What a factory's pages share: the memory their renderers may use, and where they may lead.
struct TEnginePageSettings;

// A page on Qt WebEngine that never waits: a view of its own (1200 x 800 until resized) that is
// shown but never on screen (so it renders with a display and without), and a page that is
// replaced when its renderer dies or stops answering.
//
// Each address loaded after another gets a fresh page in a fresh off-the-record profile, so no
// cookie, storage, cache entry, service worker or permission of one entry reaches the next.
// Unless the factory allows internal addresses, a page whose address is public may not lead to
// an internal one: such requests are blocked and the page fails ("internal address").
//
// The user agent is sent with each of the page's requests and is what navigator.userAgent says
// in its documents (workers keep the engine's own). The ready state is "loading" until the
// navigation's own document has committed: each navigation marks the documents it creates. A
// renderer that dies, is ended past the memory limit or stops answering a script fails the page
// ("renderer killed", "renderer crashed", "memory limit", "not responding") and the navigation
// under way, if any; the next Navigate starts on a fresh page. Answers come from the event loop,
// never from inside the call that asked, and none once the page is gone.
class TEngineAsyncPage final : public QObject, public IAsyncPage {
 public:
  explicit TEngineAsyncPage(std::shared_ptr<const TEnginePageSettings> settings);
  ~TEngineAsyncPage() override;

  void Navigate(const TNavigateRequest& request) override;
  void Resize(QSize viewport) override;
  QSize Size() const override { return viewport_; }
  void SetScaleFactor(double factor) override;
  void ReadReadyState(TReadyStateHandler done) override;
  void Evaluate(const QString& script, TValueHandler done) override;
  void Draw(TDrawHandler done) override;
  qint64 NetworkQuietMs() const override;
  void StopLoading() override;
  QString Url() const override;
  // Every entry's address opens in a page of its own (Navigate), which draws blank until then.
  bool BlankUntilCommitted() const override { return true; }
  QString Failure() const override { return failure_.Reason(); }
  TPageFacts Facts() const override;

  // How long a script may take before the page counts as not responding.
  void SetScriptTimeout(quint32 milliseconds) {
    scripts_.SetTimeout(milliseconds);
    drains_.SetTimeout(milliseconds);
  }
  // The renderer process of the page; 0 when there is none.
  qint64 RendererPid() const;

 private:
  void ReplacePage();
  std::unique_ptr<QWebEngineProfile> NewProfile();
  void MarkDocuments(const QString& userAgent);
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  void OnRenderProcessTerminated(int status);
  void OnDownloadRequested(QWebEngineDownloadRequest* download);
  void CheckMemory();
  // Records reason as what ended the page, and fails the navigation under way with it.
  void EndPage(const QString& reason);
  void FailNavigation(const QString& reason);
  // Tells the navigation's handlers from the event loop, unless another navigation began since.
  void ReportError(const QString& statusCode);
  void ReportFinished(bool ok);

  // The view's size: the viewport at the scale, which the page's zoom lays out in CSS pixels.
  QSize DrawnSize() const { return ScaledSize(viewport_, scaleFactor_); }
  void ApplyScale();

  bool CanScript() const { return documentLive_ && !hung_; }
  void RunScript(const QString& script, TScriptCalls::TDone done);
  // Answers from the event loop.
  void Later(std::function<void()> answer);

  void DrainRequests();

  void StartNextDraw();
  bool Drawable() const;
  bool ShowsNothingYet() const;
  void EndDraw(TBitmap picture);
  // Answers the draws asked for with ok false.
  void CancelDraws();

  std::shared_ptr<const TEnginePageSettings> settings_;
  std::unique_ptr<TRequestWatch> requests_;
  std::unique_ptr<TAddressInterceptor> addresses_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<TEnginePage> page_;
  std::unique_ptr<QWebEngineView> view_;
  std::unique_ptr<TResizeClock> resizeClock_;
  TScriptCalls scripts_;
  TScriptCalls drains_;  // the page's network only: no answer fails the page
  QTimer requestDrain_;
  bool draining_ = false;
  qint64 loadEndedMs_ = 0;
  std::unique_ptr<TViewDraw> draw_;
  std::deque<TDrawHandler> draws_;  // the one being drawn first
  TLoadTracker load_;
  QTimer memoryWatch_;
  QSize viewport_;
  double scaleFactor_ = 1;
  TPageFailure failure_;
  TPageFacts facts_;  // what the engine tells as it happens: the console's errors
  quint64 navigation_ = 0;
  bool documentLive_ = false;    // a document has committed and its renderer is alive
  bool visited_ = false;         // the profile has loaded an address other than about:
  QString requestedUrl_;         // where the last Navigate sent the page
  bool hung_ = false;            // a script went unanswered
};

// Makes pages in off-the-record profiles of their own; responses that turn into downloads are
// never saved. A proxy asking who its user is hears the application proxy's user and password. Pages may outlive their factory.
class TEnginePageFactory final : public IPageFactory {
 public:
  // Host names are resolved by resolver to tell where a page may lead.
  explicit TEnginePageFactory(THostResolver resolver = SystemResolver());
  ~TEnginePageFactory() override;

  std::unique_ptr<IAsyncPage> NewPage() override;
  // For pages made before and after; 0 or less: no limit.
  void SetPageMemoryLimit(int megabytes) override;
  // For the navigations that follow.
  void AllowInternalAddresses(bool allow) override;
  // The application's proxy, for the whole process: the engine has one for all its profiles.
  void SetProxy(const QUrl& url) override;

 private:
  std::shared_ptr<TEnginePageSettings> settings_;
  std::optional<QNetworkProxy> replacedProxy_;  // the application's, while ours is set
};

}  // namespace vistrel
