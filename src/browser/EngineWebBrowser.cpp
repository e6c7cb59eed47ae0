#include "browser/EngineWebBrowser.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <cmath>
#include <limits>
#include <utility>

#include "browser/EnginePage.h"
#include "browser/MsgEvent.h"
#include "browser/PageScripts.h"
#include "browser/TypedUrl.h"
#include "browser/ViewDraw.h"

namespace vistrel {

namespace {

// A renderer can grow by over a gigabyte a second; a tenth of that is what it may overshoot.
constexpr int kMemoryWatchMs = 100;

}  // namespace

TWebBrowser::TWebBrowser(QWidget* parent)
    : profile_(std::make_unique<QWebEngineProfile>()), view_(new QWebEngineView(parent)) {
  connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
          &TWebBrowser::OnDownloadRequested);
  resizeClock_ = std::make_unique<TResizeClock>(*view_);
  scripts_.OnTimeout = [this] { pageHung_ = true; };
  ReplacePage();
  FitViewToHost();
  // A child made after its host was shown stays hidden, and a hidden view draws nothing but white.
  if (parent != nullptr) view_->show();
  connect(&memoryWatch_, &QTimer::timeout, this, &TWebBrowser::CheckMemory);
  memoryWatch_.start(kMemoryWatchMs);
}

TWebBrowser::~TWebBrowser() {
  // The view goes before the page, the page before its profile.
  delete view_.data();
  page_.reset();
}

QWidget* TWebBrowser::View() const { return view_; }

QString TWebBrowser::Url() const { return page_->url().toString(); }

void TWebBrowser::ReplacePage() {
  scripts_.FailAll();
  auto fresh = std::make_unique<TEnginePage>(profile_.get());
  connect(fresh.get(), &QWebEnginePage::loadingChanged, this, &TWebBrowser::OnLoadingChanged);
  connect(fresh.get(), &QWebEnginePage::urlChanged, this, [this] { documentLive_ = true; });
  connect(fresh.get(), &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            OnRenderProcessTerminated(status);
          });
  if (view_) view_->setPage(fresh.get());
  page_ = std::move(fresh);
  documentLive_ = false;
  pageHung_ = false;
}

void TWebBrowser::Navigate2(const TNavigateRequest& navigation) {
  if (pageHung_ || (navigated_ && !documentLive_)) ReplacePage();
  if (CanScript()) {
    try {
      // Tags the current document, so its answers are not taken for the next one's.
      RunScript(QStringLiteral("window.__vistrelStale = true"));
    } catch (const BrowserError&) {
      ReplacePage();
    }
  }
  navigated_ = true;
  load_.Begin();
  // Also what the page before met while it was tagged.
  failure_.Clear();

  FitViewToHost();
  const QString refusal = ViewportRefusal(view_ ? view_->size() : QSize());
  if (!refusal.isEmpty()) {
    EndPage(refusal);
    return;
  }
  QWebEngineHttpRequest request(TypedUrl(navigation.Url));
  if (!request.url().isValid() || request.url().isRelative()) {
    FailNavigation(QString::number(kNetInvalidUrl));
    return;
  }
  // An empty user agent keeps the engine's own.
  if (!navigation.UserAgent.isEmpty())
    request.setHeader(QByteArrayLiteral("User-Agent"), navigation.UserAgent.toUtf8());
  page_->load(request);
}

void TWebBrowser::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  const TLoadTracker::TOutcome outcome = load_.Update(info);
  if (!outcome.error.isEmpty()) ReportNavigateError(outcome.error);
}

void TWebBrowser::OnRenderProcessTerminated(int status) {
  documentLive_ = false;
  EndPage(failure_.RendererTerminated(status));
}

void TWebBrowser::CheckMemory() {
  // Gone now, whether or not its end has been reported yet; its page is replaced at Navigate2.
  if (failure_.EndRendererOverLimit(RendererPid(), memoryLimitMb_)) documentLive_ = false;
}

// Never saved. One that takes the place of the page being loaded fails it: the page shown is
// still the one before. The engine may end that navigation as cancelled just before asking.
void TWebBrowser::OnDownloadRequested(QWebEngineDownloadRequest* download) {
  download->cancel();
  if (download->page() != page_.get()) return;
  switch (load_.Download()) {
    case TLoadTracker::TDownload::Unrelated:
      return;
    case TLoadTracker::TDownload::AfterItEnded:
      failure_.Set(QStringLiteral("download"));
      ReportNavigateError(failure_.Reason());
      return;
    case TLoadTracker::TDownload::DuringLoad:
      EndPage(QStringLiteral("download"));
  }
}

void TWebBrowser::EndPage(const QString& reason) {
  failure_.Set(reason);
  FailNavigation(reason);
}

void TWebBrowser::FailNavigation(const QString& statusCode) {
  if (load_.Fail()) ReportNavigateError(statusCode);
}

void TWebBrowser::ReportNavigateError(const QString& statusCode) {
  if (OnNavigateError) OnNavigateError(statusCode);
}

int TWebBrowser::ReadyState() {
  if (!navigated_) return 0;
  return ReportedReadyState(load_.Loading(), CanScript() ? QueryDocument() : TDocumentState{});
}

TDocumentState TWebBrowser::QueryDocument() {
  try {
    return DocumentStateFrom(
        RunScript(QStringLiteral("[window.__vistrelStale === true, document.readyState]")));
  } catch (const BrowserError&) {
    if (load_.Loading()) EndPage(QString::fromUtf16(kNotResponding));
    return {};
  }
}

bool TWebBrowser::HasDocument() { return navigated_ && documentLive_; }

qint64 TWebBrowser::RendererPid() const { return page_ ? page_->renderProcessPid() : 0; }

QVariant TWebBrowser::RunScript(const QString& script) {
  if (!CanScript()) throw BrowserError("The page has no document that answers");
  struct Call {
    TMsgEvent done;
    QVariant result;
    bool ok = false;
  };
  auto call = std::make_shared<Call>();
  scripts_.Run(*page_, script, [call](const QVariant& result, bool ok) {
    call->result = result;
    call->ok = ok;
    call->done.SetEvent();
  });
  // The call is answered within its time-out.
  call->done.MsgWaitFor(INFINITE);
  if (!call->ok) throw BrowserError("The page did not answer in time");
  return call->result;
}

int TWebBrowser::ReadPageInteger(const QString& chain) {
  const QVariant value = RunScript(ReadValueScript(chain));
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!ok || !std::isfinite(number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    throw BrowserError(chain.toStdString() + " is not an integer");
  }
  return static_cast<int>(number);
}

void TWebBrowser::WritePageValue(const QString& chain, const QString& value) {
  if (!RunScript(WriteValueScript(chain, value)).toBool())
    throw BrowserError("cannot set " + chain.toStdString());
}

void TWebBrowser::SetUserAgent(const QString& agent) {
  FUserAgent = agent;
  profile_->setHttpUserAgent(agent);
}

int TWebBrowser::Width() {
  FitViewToHost();
  return view_ ? view_->width() : 0;
}

int TWebBrowser::Height() {
  FitViewToHost();
  return view_ ? view_->height() : 0;
}

void TWebBrowser::FitViewToHost() {
  if (view_ && view_->parentWidget() && view_->geometry() != view_->parentWidget()->rect())
    view_->setGeometry(view_->parentWidget()->rect());
}

bool TWebBrowser::DrawDocument(TBitmap& target) {
  if (!HasDocument()) return false;
  FitViewToHost();
  TViewDraw draw(
      *view_, *resizeClock_,
      [this](const QString& script, TScriptCalls::TDone done) {
        if (CanScript()) {
          scripts_.Run(*page_, script, std::move(done));
        } else {
          QMetaObject::invokeMethod(
              this, [done] { done({}, false); }, Qt::QueuedConnection);
        }
      },
      [this] { return CanScript(); });
  TMsgEvent drawn;
  draw.Start(std::move(target), [&](TBitmap picture) {
    target = std::move(picture);
    drawn.SetEvent();
  });
  // Every step of the draw is bounded.
  drawn.MsgWaitFor(INFINITE);
  // A renderer that died on the way left an empty view behind, not the page.
  return HasDocument();
}

}  // namespace vistrel
