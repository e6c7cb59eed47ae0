#include "browser/EngineAsyncPage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

#include "browser/AddressInterceptor.h"
#include "browser/EnginePage.h"
#include "browser/PageScripts.h"
#include "browser/RequestWatch.h"
#include "browser/TypedUrl.h"
#include "browser/ViewDraw.h"

namespace vistrel {

struct TEnginePageSettings {
  int memoryLimitMb = 1024;
  bool allowInternal = false;
  THostResolver resolver;
};

namespace {

// A renderer can grow by over a gigabyte a second; a tenth of that is what it may overshoot.
constexpr int kMemoryWatchMs = 100;
// How often the resources that finished are collected while requests are in flight.
constexpr int kRequestDrainMs = 50;
constexpr QSize kFirstViewport(1200, 800);
const QString kDocumentMark = QStringLiteral("vistrel-document");
const QString kAgentScript = QStringLiteral("vistrel-agent");

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString JsonString(const QString& text) {
  const QString array =
      QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
  return array.mid(1, array.size() - 2);
}

QWebEngineScript DocumentScript(const QString& name, const QString& source, quint32 world,
                                bool subFrames) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setWorldId(world);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setRunsOnSubFrames(subFrames);
  return script;
}

QNetworkCookie NetworkCookie(const TPageCookie& cookie) {
  QNetworkCookie made(cookie.Name.toUtf8(), cookie.Value.toUtf8());
  // A leading dot makes it the domain's and its subdomains', as the attribute does.
  if (!cookie.Domain.isEmpty()) made.setDomain(u'.' + cookie.Domain);
  made.setPath(cookie.Path.isEmpty() ? QStringLiteral("/") : cookie.Path);
  made.setSecure(cookie.Secure);
  made.setHttpOnly(cookie.HttpOnly);
  return made;
}

QNetworkProxy NetworkProxy(const QUrl& url) {
  return QNetworkProxy(url.scheme() == u"socks5" ? QNetworkProxy::Socks5Proxy
                                                 : QNetworkProxy::HttpProxy,
                       url.host(), static_cast<quint16>(url.port()), url.userName(),
                       url.password());
}

void Replace(QWebEngineScriptCollection& scripts, const QWebEngineScript& script) {
  for (const QWebEngineScript& old : scripts.find(script.name())) scripts.remove(old);
  if (!script.sourceCode().isEmpty()) scripts.insert(script);
}

}  // namespace

TEngineAsyncPage::TEngineAsyncPage(std::shared_ptr<const TEnginePageSettings> settings)
    : settings_(std::move(settings)),
      requests_(std::make_unique<TRequestWatch>()),
      addresses_(std::make_unique<TAddressInterceptor>()),
      view_(std::make_unique<QWebEngineView>()),
      viewport_(kFirstViewport) {
  resizeClock_ = std::make_unique<TResizeClock>(*view_);
  addresses_->OnInternal = [this] {
    failure_.Set(QString::fromUtf16(kInternalAddress));
  };
  scripts_.OnTimeout = [this] {
    hung_ = true;
    EndPage(QString::fromUtf16(kNotResponding));
  };
  requests_->Reset();
  requests_->OnStarted = [this] {
    if (!requestDrain_.isActive()) requestDrain_.start(kRequestDrainMs);
  };
  connect(&requestDrain_, &QTimer::timeout, this, &TEngineAsyncPage::DrainRequests);
  ReplacePage();
  // Rendered, never seen: with a display as on the offscreen platform.
  view_->setAttribute(Qt::WA_DontShowOnScreen);
  view_->resize(viewport_);
  view_->show();
  connect(&memoryWatch_, &QTimer::timeout, this, &TEngineAsyncPage::CheckMemory);
  memoryWatch_.start(kMemoryWatchMs);
}

TEngineAsyncPage::~TEngineAsyncPage() {
  // The draw goes before the view, the view before its page, the page before its profile, the
  // profile before its interceptors.
  draw_.reset();
  view_.reset();
  page_.reset();
  profile_.reset();
}

// Until the first navigation of a fresh page commits, the page is only where it was sent.
QString TEngineAsyncPage::Url() const {
  return page_->history()->count() == 0 ? requestedUrl_ : page_->url().toString();
}

// A navigation that has shown nothing yet is left alone: stopped, it would leave no document to
// draw, not even a blank one.
void TEngineAsyncPage::StopLoading() {
  if (CanScript()) page_->triggerAction(QWebEnginePage::Stop);
}

// Qt WebEngine 6.4 tells nothing of a response that loaded: no status below 400, headers,
// address or certificate. The status of one that failed comes with the navigation's error.
TPageFacts TEngineAsyncPage::Facts() const {
  TPageFacts facts = facts_;
  facts.Engine = QStringLiteral("builtin");
  facts.EngineVersion = QStringLiteral("Qt WebEngine %1, Chromium %2")
                            .arg(QLatin1String(qWebEngineVersion()),
                                 QLatin1String(qWebEngineChromiumVersion()));
  facts.Requests = requests_->Requests();
  QStringList addresses = requests_->DocumentAddresses();
  if (!addresses.isEmpty()) addresses.removeLast();
  facts.Redirects = addresses;
  return facts;
}

qint64 TEngineAsyncPage::RendererPid() const { return page_->renderProcessPid(); }

// A fresh page in a fresh profile; the old profile goes once its page has.
void TEngineAsyncPage::ReplacePage() {
  scripts_.FailAll();
  drains_.FailAll();
  std::unique_ptr<QWebEngineProfile> used = std::exchange(profile_, NewProfile());
  auto fresh = std::make_unique<TEnginePage>(profile_.get());
  fresh->setUrlRequestInterceptor(requests_.get());
  fresh->OnConsoleError = [this](const QString& message) { facts_.AddConsoleError(message); };
  // No icon is ever shown; its request would only keep the network busy.
  fresh->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  connect(fresh.get(), &QWebEnginePage::loadingChanged, this, &TEngineAsyncPage::OnLoadingChanged);
  connect(fresh.get(), &QWebEnginePage::urlChanged, this, [this] { documentLive_ = true; });
  connect(fresh.get(), &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            OnRenderProcessTerminated(status);
          });
  view_->setPage(fresh.get());
  page_ = std::move(fresh);
  ApplyScale();
  used.reset();
  documentLive_ = false;
  hung_ = false;
  visited_ = false;
}

std::unique_ptr<QWebEngineProfile> TEngineAsyncPage::NewProfile() {
  auto profile = std::make_unique<QWebEngineProfile>();  // off the record
  profile->setUrlRequestInterceptor(addresses_.get());
  connect(profile.get(), &QWebEngineProfile::downloadRequested, this,
          &TEngineAsyncPage::OnDownloadRequested);
  return profile;
}

void TEngineAsyncPage::Navigate(const TNavigateRequest& request) {
  CancelDraws();
  // Every entry gets a fresh page; in fixed mode the blank page before it already opened one.
  if (hung_ || (navigation_ > 0 && !documentLive_) || visited_) ReplacePage();
  visited_ = !request.Url.startsWith(QLatin1String("about:"));
  requestedUrl_ = request.Url;
  addresses_->SetRule(settings_->allowInternal ? std::nullopt
                                               : std::optional(TAddressRule(TypedUrl(request.Url),
                                                                            settings_->resolver)));
  ++navigation_;
  failure_.Clear();
  load_.Begin();
  requests_->NewNavigation();
  facts_ = TPageFacts();
  facts_.ConsoleErrors = 0;
  requests_->SetUserAgent(request.UserAgent.toUtf8());
  requests_->SetHeaders(request.Headers);
  MarkDocuments(request.UserAgent);

  const QString refusal = ViewportRefusal(DrawnSize());
  if (!refusal.isEmpty()) {
    EndPage(refusal);
    return;
  }
  ApplyScale();
  QWebEngineHttpRequest http(TypedUrl(request.Url));
  if (!http.url().isValid() || http.url().isRelative()) {
    FailNavigation(QString::number(kNetInvalidUrl));
    return;
  }
  // Stored before the load asks for them: the store takes its calls in order. One of a domain
  // is that domain's, whatever the page.
  for (const TPageCookie& cookie : request.Cookies)
    profile_->cookieStore()->setCookie(NetworkCookie(cookie),
                                       cookie.Domain.isEmpty() ? http.url() : QUrl());
  // An empty user agent keeps the engine's own.
  if (!request.UserAgent.isEmpty())
    http.setHeader(QByteArrayLiteral("User-Agent"), request.UserAgent.toUtf8());
  page_->load(http);
}

// Every document this navigation creates carries its number, so that the one before it is told
// apart, and collects the resources it finished; its scripts see the page's own user agent.
void TEngineAsyncPage::MarkDocuments(const QString& userAgent) {
  QWebEngineScriptCollection& scripts = page_->scripts();
  Replace(scripts, DocumentScript(kDocumentMark,
                                  QStringLiteral("window.__vistrelNavigation = %1; %2")
                                      .arg(navigation_)
                                      .arg(TRequestWatch::CollectorScript()),
                                  QWebEngineScript::ApplicationWorld, false));
  const QString agentSource = userAgent.isEmpty()
                                  ? QString()
                                  : QStringLiteral(
                                        "Object.defineProperty(Navigator.prototype, 'userAgent',"
                                        " {get: function () { return %1; }, configurable: true});")
                                        .arg(JsonString(userAgent));
  Replace(scripts, DocumentScript(kAgentScript, agentSource, QWebEngineScript::MainWorld, true));
}

void TEngineAsyncPage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  const TLoadTracker::TOutcome outcome = load_.Update(info);
  if (!outcome.error.isEmpty()) ReportError(outcome.error);
  if (!outcome.ended) return;
  loadEndedMs_ = NowMs();
  ReportFinished(outcome.succeeded);
}

void TEngineAsyncPage::OnRenderProcessTerminated(int status) {
  documentLive_ = false;
  scripts_.FailAll();
  drains_.FailAll();
  requests_->Reset();
  EndPage(failure_.RendererTerminated(status));
}

void TEngineAsyncPage::CheckMemory() {
  // Gone now, whether or not its end has been reported yet; the page is replaced at Navigate.
  if (failure_.EndRendererOverLimit(RendererPid(), settings_->memoryLimitMb)) documentLive_ = false;
}

// Never saved. One that takes the place of the page being loaded fails it.
void TEngineAsyncPage::OnDownloadRequested(QWebEngineDownloadRequest* download) {
  download->cancel();
  if (download->page() != page_.get()) return;
  switch (load_.Download()) {
    case TLoadTracker::TDownload::Unrelated:
      return;
    case TLoadTracker::TDownload::AfterItEnded:
      failure_.Set(QStringLiteral("download"));
      ReportError(failure_.Reason());
      return;
    case TLoadTracker::TDownload::DuringLoad:
      EndPage(QStringLiteral("download"));
  }
}

void TEngineAsyncPage::EndPage(const QString& reason) {
  failure_.Set(reason);
  FailNavigation(reason);
}

void TEngineAsyncPage::FailNavigation(const QString& reason) {
  if (!load_.Fail()) return;
  loadEndedMs_ = NowMs();
  ReportError(reason);
  ReportFinished(false);
}

void TEngineAsyncPage::ReportError(const QString& statusCode) {
  Later([this, navigation = navigation_, statusCode] {
    if (navigation == navigation_ && OnNavigateError) OnNavigateError(statusCode);
  });
}

void TEngineAsyncPage::ReportFinished(bool ok) {
  Later([this, navigation = navigation_, ok] {
    if (navigation == navigation_ && OnLoadFinished) OnLoadFinished(ok);
  });
}

void TEngineAsyncPage::Later(std::function<void()> answer) {
  // Dropped with this object.
  QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void TEngineAsyncPage::Resize(QSize viewport) {
  viewport_ = viewport;
  ApplyScale();
}

void TEngineAsyncPage::SetScaleFactor(double factor) {
  scaleFactor_ = factor;
  ApplyScale();
}

// The page's zoom draws each CSS pixel at the scale in a view that much larger, so the layout
// keeps the viewport's width while the picture has more pixels. Set again before each load and
// draw: a zoom may be kept per site.
void TEngineAsyncPage::ApplyScale() {
  if (page_ && !qFuzzyCompare(page_->zoomFactor(), scaleFactor_)) page_->setZoomFactor(scaleFactor_);
  const QSize drawn = DrawnSize();
  if (ViewportRefusal(drawn).isEmpty() && view_->size() != drawn) view_->resize(drawn);
}

void TEngineAsyncPage::ReadReadyState(TReadyStateHandler done) {
  if (navigation_ == 0) {
    Later([done] { done(0); });
    return;
  }
  if (!CanScript()) {
    Later([this, done] { done(ReportedReadyState(load_.Loading(), {})); });
    return;
  }
  const QString script =
      QStringLiteral("[window.__vistrelNavigation !== %1, document.readyState]").arg(navigation_);
  scripts_.Run(*page_, script, [this, done](const QVariant& answer, bool ok) {
    done(ReportedReadyState(load_.Loading(), ok ? DocumentStateFrom(answer) : TDocumentState{}));
  });
}

void TEngineAsyncPage::Evaluate(const QString& script, TValueHandler done) {
  RunScript(GuardedScript(script), [done](const QVariant& answer, bool ok) {
    QVariant value;
    ok = ok && GuardedAnswer(answer, value);
    done(value, ok);
  });
}

void TEngineAsyncPage::RunScript(const QString& script, TScriptCalls::TDone done) {
  if (CanScript()) {
    scripts_.Run(*page_, script, std::move(done));
  } else {
    Later([done] { done({}, false); });
  }
}

qint64 TEngineAsyncPage::NetworkQuietMs() const {
  if (load_.Loading() || requests_->Busy()) return -1;
  return NowMs() - std::max(loadEndedMs_, requests_->QuietSinceMs());
}

// A page that does not answer here is not failed for it: it is only its network that is asked.
void TEngineAsyncPage::DrainRequests() {
  requests_->Expire();
  if (!requests_->Busy()) {
    requestDrain_.stop();
    return;
  }
  if (!CanScript() || draining_) return;
  draining_ = true;
  drains_.Run(*page_, TRequestWatch::DrainScript(), [this](const QVariant& answer, bool ok) {
    draining_ = false;
    if (ok) requests_->Ended(answer);
  });
}

void TEngineAsyncPage::Draw(TDrawHandler done) {
  draws_.push_back(std::move(done));
  if (!draw_) StartNextDraw();
}

void TEngineAsyncPage::StartNextDraw() {
  while (!draws_.empty() && !Drawable()) {
    const bool blank = ShowsNothingYet();
    const QSize size = DrawnSize();
    Later([done = std::move(draws_.front()), blank, size] {
      if (blank) {
        done(WhiteBitmap(size.width(), size.height()), true);
      } else {
        done({}, false);
      }
    });
    draws_.pop_front();
  }
  if (draws_.empty()) return;
  ApplyScale();
  draw_ = std::make_unique<TViewDraw>(
      *view_, *resizeClock_,
      [this](const QString& script, TScriptCalls::TDone done) {
        RunScript(script, std::move(done));
      },
      [this] { return CanScript(); });
  draw_->Start(TBitmap(DrawnSize().width(), DrawnSize().height()),
               [this](TBitmap picture) { EndDraw(std::move(picture)); });
}

bool TEngineAsyncPage::Drawable() const {
  return navigation_ > 0 && documentLive_ && page_->history()->count() > 0 &&
         ViewportRefusal(DrawnSize()).isEmpty();
}

// A fresh page shows no frame of its own until its first navigation commits: it is blank.
bool TEngineAsyncPage::ShowsNothingYet() const {
  return navigation_ > 0 && failure_.Reason().isEmpty() && page_->history()->count() == 0 &&
         ViewportRefusal(DrawnSize()).isEmpty();
}

// Called by the draw, from the event loop.
void TEngineAsyncPage::EndDraw(TBitmap picture) {
  draw_.release()->deleteLater();  // this is called from inside it
  TDrawHandler done = std::move(draws_.front());
  draws_.pop_front();
  const bool drawn = documentLive_;  // a renderer that died on the way left an empty view
  StartNextDraw();
  // The last thing done here: the handler may end this page.
  done(std::move(picture), drawn);
}

void TEngineAsyncPage::CancelDraws() {
  if (draw_) {
    draw_.reset();
    view_->resize(DrawnSize());  // a draw in parts shrinks it
  }
  for (TDrawHandler& done : draws_) Later([done] { done({}, false); });
  draws_.clear();
}

TEnginePageFactory::TEnginePageFactory(THostResolver resolver)
    : settings_(std::make_shared<TEnginePageSettings>()) {
  settings_->resolver = std::move(resolver);
}

TEnginePageFactory::~TEnginePageFactory() {
  if (replacedProxy_) QNetworkProxy::setApplicationProxy(*replacedProxy_);
}

std::unique_ptr<IAsyncPage> TEnginePageFactory::NewPage() {
  return std::make_unique<TEngineAsyncPage>(settings_);
}

void TEnginePageFactory::SetPageMemoryLimit(int megabytes) { settings_->memoryLimitMb = megabytes; }

void TEnginePageFactory::AllowInternalAddresses(bool allow) { settings_->allowInternal = allow; }

// The engine takes the application's proxy for the profiles made after; the one it replaces comes
// back once the run no longer asks for a proxy.
void TEnginePageFactory::SetProxy(const QUrl& url) {
  if (url.isEmpty() && !replacedProxy_) return;
  if (!replacedProxy_) replacedProxy_ = QNetworkProxy::applicationProxy();
  QNetworkProxy::setApplicationProxy(url.isEmpty() ? *replacedProxy_ : NetworkProxy(url));
  if (url.isEmpty()) replacedProxy_.reset();
}

}  // namespace vistrel
