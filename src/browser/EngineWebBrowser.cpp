#include "browser/EngineWebBrowser.h"

#include <QDateTime>
#include <QEvent>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "browser/EnginePage.h"
#include "browser/FrameTiles.h"
#include "browser/MsgEvent.h"
#include "browser/PageScripts.h"
#include "browser/ProcessMemory.h"
#include "browser/TypedUrl.h"
#include "imaging/QtImage.h"

namespace vistrel {

namespace {

constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;
constexpr qint64 kResizeSettleMs = 300;
constexpr quint32 kFrameTimeoutMs = 1000;
constexpr quint32 kFramePollMs = 16;
constexpr int kNetAborted = -3;  // our own cancel of a load, or a download
constexpr int kNetInvalidUrl = -300;
// A renderer can grow by over a gigabyte a second; a tenth of that is what it may overshoot.
constexpr int kMemoryWatchMs = 100;

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A viewport that the capture's bitmap can hold, else why not.
QString ViewportRefusal(QSize viewport) {
  if (viewport.width() < 1 || viewport.height() < 1) return QStringLiteral("viewport too small");
  if (viewport.width() > TBitmap::kMaxSide || viewport.height() > TBitmap::kMaxSide ||
      qint64{viewport.width()} * viewport.height() > TBitmap::kMaxPixels) {
    return QStringLiteral("viewport too large");
  }
  return {};
}

QString TerminationText(int status) {
  switch (status) {
    case QWebEnginePage::KilledTerminationStatus:
      return QStringLiteral("renderer killed");
    case QWebEnginePage::CrashedTerminationStatus:
      return QStringLiteral("renderer crashed");
    default:
      return QStringLiteral("renderer ended");
  }
}

}  // namespace

TWebBrowser::TWebBrowser(QWidget* parent)
    : profile_(std::make_unique<QWebEngineProfile>()), view_(new QWebEngineView(parent)) {
  connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
          &TWebBrowser::OnDownloadRequested);
  view_->installEventFilter(this);
  ReplacePage();
  FitViewToHost();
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
  endedForMemory_ = false;
  if (CanScript()) {
    try {
      // Tags the current document, so its answers are not taken for the next one's.
      RunScript(QStringLiteral("window.__vistrelStale = true"));
    } catch (const BrowserError&) {
      ReplacePage();
    }
  }
  navigated_ = true;
  awaitingStart_ = true;
  loading_ = true;
  endedAborted_ = false;
  failure_.clear();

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
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    awaitingStart_ = false;
    loading_ = true;
    return;
  }
  // A finish that comes before our navigation has started belongs to the load it replaced.
  if (!awaitingStart_) {
    loading_ = false;
    endedAborted_ = info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
                    info.errorCode() == kNetAborted;
  }
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    if (info.errorCode() >= 400) ReportNavigateError(QString::number(info.errorCode()));
  } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != 0 &&
             info.errorCode() != kNetAborted) {
    ReportNavigateError(QString::number(info.errorCode()));
  }
}

void TWebBrowser::OnRenderProcessTerminated(int status) {
  documentLive_ = false;
  EndPage(std::exchange(endedForMemory_, false) ? QStringLiteral("memory limit")
                                                : TerminationText(status));
}

void TWebBrowser::CheckMemory() {
  const qint64 pid = RendererPid();
  if (memoryLimitMb_ <= 0 || pid <= 0 || endedForMemory_) return;
  if (ResidentKilobytes(pid) <= qint64{memoryLimitMb_} * 1024 || !EndOwnProcess(pid)) return;
  // Gone now, whether or not its end has been reported yet; its page is replaced at Navigate2.
  endedForMemory_ = true;
  documentLive_ = false;
  if (failure_.isEmpty()) failure_ = QStringLiteral("memory limit");
}

// Never saved. One that takes the place of the page being loaded fails it: the page shown is
// still the one before. The engine may end that navigation as cancelled just before asking.
void TWebBrowser::OnDownloadRequested(QWebEngineDownloadRequest* download) {
  download->cancel();
  if (download->page() != page_.get() || !(loading_ || awaitingStart_ || endedAborted_)) return;
  endedAborted_ = false;
  if (!loading_ && !awaitingStart_) {
    if (failure_.isEmpty()) failure_ = QStringLiteral("download");
    ReportNavigateError(failure_);
    return;
  }
  EndPage(QStringLiteral("download"));
}

void TWebBrowser::EndPage(const QString& reason) {
  if (failure_.isEmpty()) failure_ = reason;
  FailNavigation(reason);
}

void TWebBrowser::FailNavigation(const QString& statusCode) {
  awaitingStart_ = false;
  if (!loading_) return;
  loading_ = false;
  ReportNavigateError(statusCode);
}

void TWebBrowser::ReportNavigateError(const QString& statusCode) {
  if (OnNavigateError) OnNavigateError(statusCode);
}

int TWebBrowser::ReadyState() {
  if (!navigated_) return 0;
  const DocumentState document = CanScript() ? QueryDocument() : DocumentState{};
  if (!loading_) return document.stale ? 4 : document.readyState;
  return document.stale ? 1 : std::min(document.readyState, 3);
}

TWebBrowser::DocumentState TWebBrowser::QueryDocument() {
  try {
    const QVariantList answer =
        RunScript(QStringLiteral("[window.__vistrelStale === true, document.readyState]")).toList();
    if (answer.size() != 2) return {};
    return {answer[0].toBool(), ReadyStateNumber(answer[1].toString())};
  } catch (const BrowserError&) {
    if (loading_) EndPage(QStringLiteral("not responding"));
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
  };
  auto call = std::make_shared<Call>();
  page_->runJavaScript(script, kWorld, [call](const QVariant& result) {
    call->result = result;
    call->done.SetEvent();
  });
  if (call->done.MsgWaitFor(scriptTimeoutMs_) != wrSignaled) {
    pageHung_ = true;
    throw BrowserError("The page did not answer in time");
  }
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

bool TWebBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize) lastResizeMs_ = NowMs();
  return QObject::eventFilter(watched, event);
}

bool TWebBrowser::DrawDocument(TBitmap& target) {
  if (!HasDocument()) return false;
  FitViewToHost();
  const QSize viewport = view_->size();
  if (CanScript() && FramePartSize(viewport, kMaxFrameSide) != viewport) {
    try {
      DrawInParts(target, viewport);
      return HasDocument();
    } catch (const BrowserError&) {
      // The page stopped answering on the way: one frame of it is all there is.
    }
  }
  WaitForFrame();
  PasteFrame(target, QRect(QPoint(0, 0), viewport), GrabFrame(), QPoint(0, 0));
  // A renderer that died on the way left an empty view behind, not the page.
  return HasDocument();
}

void TWebBrowser::PumpEvents(quint32 milliseconds) {
  TMsgEvent pause;
  pause.SetReCheckStateMilliseconds(std::clamp<quint32>(milliseconds, 1, 499));
  pause.MsgWaitFor(milliseconds);
}

// Waits until the page has presented a frame of the current size: the resize has settled, the
// page's layout has the view's size, and two animation frames have passed since. Under load the
// renderer can lag the widget by several frames, so the size is checked in the page itself.
// A page that cannot say so is drawn as it stands.
void TWebBrowser::WaitForFrame() {
  const qint64 sinceResize = NowMs() - lastResizeMs_;
  if (sinceResize < kResizeSettleMs)
    PumpEvents(static_cast<quint32>(kResizeSettleMs - sinceResize));
  if (!CanScript()) return;
  try {
    const int token = ++frameToken_;
    RunScript(QStringLiteral("window.__vistrelFrame = 0; (function wait() {"
                             " requestAnimationFrame(function () {"
                             " if (innerWidth !== %2 || innerHeight !== %3) { wait(); return; }"
                             " requestAnimationFrame(function () {"
                             " requestAnimationFrame(function () { window.__vistrelFrame = %1; });"
                             " }); }); })(); 0")
                  .arg(token)
                  .arg(view_->width())
                  .arg(view_->height()));
    const QString check = QStringLiteral("window.__vistrelFrame === %1").arg(token);
    const qint64 deadline = NowMs() + kFrameTimeoutMs;
    while (!RunScript(check).toBool() && NowMs() < deadline) PumpEvents(kFramePollMs);
  } catch (const BrowserError&) {
    // Not answering: the last frame it showed is what there is.
  }
}

TBitmap TWebBrowser::GrabFrame() {
  QImage image = view_->grab().toImage();
  if (image.size() != view_->size()) image = image.scaled(view_->size());
  return FromQImage(image);
}

// Viewports larger than one frame: the view shrinks to an equal part, the page scrolls under it
// part by part with its scroll bars hidden, and the frames are joined. Everything is put back.
// The document keeps at least the whole viewport's size, so the page's background below short
// content is scrolled to and drawn rather than made up from its last row.
void TWebBrowser::DrawInParts(TBitmap& target, QSize viewport) {
  const QSize part = FramePartSize(viewport, kMaxFrameSide);
  const QVariantList start =
      RunScript(
          QStringLiteral("var s = document.createElement('style');"
                         " s.id = '__vistrelParts';"
                         " s.textContent = '::-webkit-scrollbar { display: none !important; }"
                         " html { min-width: %1px !important; min-height: %2px !important; }';"
                         " document.documentElement.appendChild(s);"
                         " [Math.round(scrollX), Math.round(scrollY)]")
              .arg(viewport.width())
              .arg(viewport.height()))
          .toList();
  const QPoint origin(start.value(0).toInt(), start.value(1).toInt());
  struct Restore {
    TWebBrowser& browser;
    QPoint origin;
    ~Restore() {
      browser.FitViewToHost();
      if (!browser.CanScript()) return;
      try {
        browser.ScrollTo(origin);
        browser.RunScript(QStringLiteral(
            "var s = document.getElementById('__vistrelParts'); if (s) s.remove(); 0"));
      } catch (const BrowserError&) {
      }
    }
  } restore{*this, origin};

  view_->resize(part);
  for (const QPoint& offset : FrameOrigins(viewport, part)) {
    const QPoint scrolled = ScrollTo(origin + offset);
    WaitForFrame();
    PasteFrame(target, QRect(offset, part), GrabFrame(), origin + offset - scrolled);
  }
}

// Scrolls the page at once (no smooth scrolling) and returns where it got to.
QPoint TWebBrowser::ScrollTo(QPoint position) {
  const QVariantList reached =
      RunScript(QStringLiteral("window.scrollTo({left: %1, top: %2, behavior: 'instant'});"
                               " [Math.round(scrollX), Math.round(scrollY)]")
                    .arg(position.x())
                    .arg(position.y()))
          .toList();
  return {reached.value(0).toInt(), reached.value(1).toInt()};
}

}  // namespace vistrel
