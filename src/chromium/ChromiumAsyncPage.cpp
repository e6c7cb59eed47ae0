#include "chromium/ChromiumAsyncPage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "browser/PageScripts.h"
#include "chromium/ChromiumPageFactory.h"
#include "chromium/ChromiumProtocol.h"

namespace vistrel {

namespace {

constexpr int kCaptureTimeoutMs = 30000;
// Times the viewport is set again when a frame comes out at another size.
constexpr int kFrameAttempts = 3;
// How long a load that was cut short waits for word of a renderer that died.
constexpr int kCutShortGraceMs = 250;

const QString kBlank = QStringLiteral("about:blank");

// A picture at a fractional scale may round its sides either way.
bool IsAbout(QSize picture, QSize expected) {
  return std::abs(picture.width() - expected.width()) <= 1 &&
         std::abs(picture.height() - expected.height()) <= 1;
}
const QString kNoPage = QStringLiteral("The page has no document that answers");
const QString kBrowserEnded = QStringLiteral("browser ended");
const QString kNotRespondingText = QString::fromUtf16(kNotResponding);

// Resolves with the viewport's size once a frame has been presented after the call.
const QString kNextFrameScript = QStringLiteral(
    "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => "
    "done([innerWidth, innerHeight]))))");

// Calls a handler that must answer once, if it has not yet.
template <typename Handler, typename... Args>
void AnswerOnce(const std::shared_ptr<Handler>& pending, Args&&... args) {
  if (!*pending) return;
  const Handler handler = std::exchange(*pending, nullptr);
  handler(std::forward<Args>(args)...);
}

}  // namespace

TChromiumAsyncPage::TChromiumAsyncPage(TChromiumPageFactory& factory, int id, int scriptTimeoutMs)
    : factory_(&factory), id_(id), scriptTimeoutMs_(scriptTimeoutMs) {}

TChromiumAsyncPage::~TChromiumAsyncPage() {
  if (factory_) factory_->Forget(*this);
}

void TChromiumAsyncPage::Navigate(const TNavigateRequest& request) {
  ++navigation_;
  navigated_ = true;
  loading_ = true;
  committed_ = false;
  loaded_ = false;
  failure_.clear();
  url_ = request.Url;
  request_ = request;
  inFlight_.clear();
  quietSince_.start();
  facts_.Reset();
  if (!factory_) {
    FailNavigationLater(kBrowserEnded);
    return;
  }
  stopped_ = false;
  rule_.reset();
  if (!factory_->AllowsInternal()) rule_.emplace(QUrl(request.Url), factory_->Resolver());
  // What a page loaded stays in its target's context: the next address gets a fresh one.
  if (visited_ || gone_) DropTarget();
  visited_ = request.Url != kBlank;
  if (sessionId_.isEmpty() && !creating_)
    OpenTarget();
  else if (Usable() && !starting_)
    StartNavigation();
  // else the target on its way navigates once it runs
}

void TChromiumAsyncPage::OpenTarget() {
  if (!factory_->EnsureBrowser()) {
    FailNavigationLater(kBrowserEnded);
    return;
  }
  creating_ = true;
  factory_->OpenTarget(*this);
}

void TChromiumAsyncPage::DropTarget() {
  factory_->CloseTarget(*this);
  targetId_.clear();
  sessionId_.clear();
  starting_ = false;
  gone_ = false;
  holding_ = false;
  world_ = 0;
}

void TChromiumAsyncPage::Attached(const QString& target, const QString& session) {
  creating_ = false;
  targetId_ = target;
  sessionId_ = session;
  gone_ = false;
  holding_ = false;
  world_ = 0;
  EnablePageEvents(factory_->Session(), sessionId_);
  Command("Emulation.setDeviceMetricsOverride", DeviceMetrics(size_, scaleFactor_));
  // Navigating before the page runs would commit before its events are on.
  starting_ = true;
  Command("Runtime.runIfWaitingForDebugger", {}, [this, session](const TAnswer&) {
    if (session != sessionId_) return;
    starting_ = false;
    if (loading_) StartNavigation();
  });
}

void TChromiumAsyncPage::TargetFailed() {
  creating_ = false;
  FailNavigationLater(factory_->BrowserOpen() ? kNotRespondingText : kBrowserEnded);
}

void TChromiumAsyncPage::StartNavigation() {
  if (request_.Url == kBlank) {
    // The new target shows it already.
    committed_ = true;
    loaded_ = true;
    loading_ = false;
    const int navigation = navigation_;
    Later([this, navigation] {
      if (navigation == navigation_ && OnLoadFinished) OnLoadFinished(true);
    });
    return;
  }
  const QString address = NavigableUrl(request_.Url);
  if (address.isEmpty()) {
    FailNavigationLater(QString::number(kNetInvalidUrl));
    return;
  }
  Command("Network.setUserAgentOverride",
          {{"userAgent",
            request_.UserAgent.isEmpty() ? factory_->DefaultUserAgent() : request_.UserAgent}});
  SetRequestHold((rule_ && rule_->Binds()) || factory_->ProxyAsksLogin());
  if (const QJsonObject media = EmulatedMedia(request_); !media.isEmpty())
    Command("Emulation.setEmulatedMedia", media);
  if (!request_.Headers.isEmpty())
    Command("Network.setExtraHTTPHeaders", ExtraHeaders(request_.Headers));
  if (!request_.Cookies.isEmpty())
    Command("Network.setCookies", CookiesFor(request_.Cookies, address));
  const int navigation = navigation_;
  Command("Page.navigate", {{"url", address}},
          [this, navigation](const TAnswer& answer) { OnNavigateAnswer(navigation, answer); });
}

// Commands go in order: the hold is in place before the navigation starts.
void TChromiumAsyncPage::SetRequestHold(bool hold) {
  if (hold == holding_) return;
  holding_ = hold;
  Command(hold ? "Fetch.enable" : "Fetch.disable",
          hold ? HoldRequests(factory_->ProxyAsksLogin()) : QJsonObject());
}

void TChromiumAsyncPage::OnRequestPaused(const QJsonObject& params) {
  const QString request = params.value("requestId").toString();
  const QUrl url(params.value("request").toObject().value("url").toString());
  if (stopped_ && params.value("resourceType").toString() == QLatin1String("Document")) {
    Command("Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
    return;
  }
  const TAddressRule::TVerdict verdict =
      rule_ ? rule_->Check(url) : TAddressRule::TVerdict::Allowed;
  if (verdict == TAddressRule::TVerdict::Allowed) {
    Command("Fetch.continueRequest", {{"requestId", request}});
    return;
  }
  if (verdict == TAddressRule::TVerdict::Internal && failure_.isEmpty())
    failure_ = QString::fromUtf16(kInternalAddress);
  Command("Fetch.failRequest", {{"requestId", request}, {"errorReason", "BlockedByClient"}});
}

void TChromiumAsyncPage::OnNavigateAnswer(int navigation, const TAnswer& answer) {
  if (navigation != navigation_) return;
  if (!answer.Ok()) {
    FailNavigation(factory_ && factory_->BrowserOpen() ? QString::number(kNetInvalidUrl)
                                                       : kBrowserEnded);
    return;
  }
  const QString errorText = answer.Result.value("errorText").toString();
  if (errorText.isEmpty()) return;
  if (!IsAbortedNavigation(errorText)) {
    FailNavigation(NetErrorCode(errorText));
    return;
  }
  // The response became a download, or the load was cut short (a response without content,
  // or a renderer that is dying): it ends on the page it left. A renderer that dies fails the
  // load instead, and its death may come a moment after the answer.
  if (answer.Result.value("isDownload").toBool()) {
    DownloadStarted();
    EndCutShort();
  } else {
    QTimer::singleShot(kCutShortGraceMs, &context_, [this, navigation] {
      if (navigation == navigation_) EndCutShort();
    });
  }
}

void TChromiumAsyncPage::EndCutShort() {
  if (!loading_) return;
  loading_ = false;
  if (OnLoadFinished) OnLoadFinished(false);
}

// The browser tells its version once it has started, which may be after the first navigation.
TPageFacts TChromiumAsyncPage::Facts() const {
  TPageFacts facts = facts_.Facts();
  if (factory_) facts.EngineVersion = factory_->BrowserVersion();
  return facts;
}

void TChromiumAsyncPage::OnEvent(const QString& method, const QJsonObject& params) {
  facts_.OnEvent(method, params, targetId_);
  if (method == QLatin1String("Network.requestWillBeSent")) {
    inFlight_.insert(params.value("requestId").toString(), params.value("loaderId").toString());
  } else if (method == QLatin1String("Network.loadingFinished") ||
             method == QLatin1String("Network.loadingFailed")) {
    RequestEnded(params.value("requestId").toString());
  } else if (method == QLatin1String("Page.frameNavigated")) {
    const QJsonObject frame = params.value("frame").toObject();
    if (frame.contains("parentId")) return;
    ++document_;
    world_ = 0;
    ForgetRequestsOfOtherDocuments(frame.value("loaderId").toString());
    // Chromium's own error page is no document of the navigation; its failure comes as the
    // answer to it.
    const QString url = CommittedUrl(frame);
    if (url.isEmpty()) return;
    committed_ = true;
    url_ = url;
  } else if (method == QLatin1String("Page.loadEventFired")) {
    LoadEventFired();
  } else if (method == QLatin1String("Network.responseReceived")) {
    const int status = DocumentStatus(params, targetId_);
    if (loading_ && status >= 400 && OnNavigateError) OnNavigateError(QString::number(status));
  } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
    AnswerDialog(factory_->Session(), params, sessionId_);
  } else if (method == QLatin1String("Page.downloadWillBegin")) {
    DownloadStarted();
  } else if (method == QLatin1String("Fetch.requestPaused")) {
    OnRequestPaused(params);
  } else if (method == QLatin1String("Fetch.authRequired")) {
    Command("Fetch.continueWithAuth", LoginAnswer(params, factory_->Proxy()));
  }
}

void TChromiumAsyncPage::LoadEventFired() {
  if (!committed_ || loaded_) return;
  loaded_ = true;
  if (!loading_) return;
  loading_ = false;
  if (OnLoadFinished) OnLoadFinished(true);
}

void TChromiumAsyncPage::RequestEnded(const QString& requestId) {
  if (inFlight_.remove(requestId) && inFlight_.isEmpty()) quietSince_.start();
}

// What the document that was replaced still had under way is no longer the page's.
void TChromiumAsyncPage::ForgetRequestsOfOtherDocuments(const QString& loaderId) {
  if (inFlight_.isEmpty()) return;
  inFlight_.removeIf([&](const std::pair<const QString&, QString&>& request) {
    return request.second != loaderId;
  });
  if (inFlight_.isEmpty()) quietSince_.start();
}

qint64 TChromiumAsyncPage::NetworkQuietMs() const {
  if (!inFlight_.isEmpty()) return -1;
  return quietSince_.isValid() ? quietSince_.elapsed() : 0;
}

// A navigation the page has scheduled (a refresh, a script's) is held and failed from now on, as
// stopping does not cancel it.
void TChromiumAsyncPage::StopLoading() {
  if (!Usable()) return;
  stopped_ = true;
  SetRequestHold(true);
  Command("Page.stopLoading", {});
}

void TChromiumAsyncPage::RendererGone(const QString& reason) {
  if (failure_.isEmpty()) failure_ = reason;
  gone_ = true;
  world_ = 0;
  inFlight_.clear();
  FailNavigation(reason);
}

void TChromiumAsyncPage::NotResponding() {
  if (failure_.isEmpty()) failure_ = kNotRespondingText;
  gone_ = true;
  FailNavigation(kNotRespondingText);
}

void TChromiumAsyncPage::BrowserEnded() {
  targetId_.clear();
  sessionId_.clear();
  starting_ = false;
  creating_ = false;
  world_ = 0;
  inFlight_.clear();
  if (failure_.isEmpty() && navigated_) failure_ = kBrowserEnded;
  FailNavigationLater(kBrowserEnded);
}

void TChromiumAsyncPage::Detach() {
  factory_ = nullptr;
  targetId_.clear();
  sessionId_.clear();
  starting_ = false;
  creating_ = false;
}

void TChromiumAsyncPage::FailNavigation(const QString& statusCode) {
  if (!loading_) return;
  loading_ = false;
  const QPointer<QObject> alive(&context_);
  if (OnNavigateError) OnNavigateError(statusCode);
  if (alive && OnLoadFinished) OnLoadFinished(false);
}

void TChromiumAsyncPage::FailNavigationLater(const QString& statusCode) {
  if (!loading_) return;
  const int navigation = navigation_;
  Later([this, navigation, statusCode] {
    if (navigation == navigation_) FailNavigation(statusCode);
  });
}

void TChromiumAsyncPage::Resize(QSize viewport) {
  size_ = viewport;
  if (Usable()) Command("Emulation.setDeviceMetricsOverride", DeviceMetrics(size_, scaleFactor_));
}

void TChromiumAsyncPage::SetScaleFactor(double factor) {
  if (factor == scaleFactor_) return;
  scaleFactor_ = factor;
  if (Usable()) Command("Emulation.setDeviceMetricsOverride", DeviceMetrics(size_, scaleFactor_));
}

void TChromiumAsyncPage::ReadReadyState(TReadyStateHandler done) {
  // Without a document of the navigation to ask, the load is under way or over.
  const auto settled = [this] { return loading_ ? 1 : 4; };
  if (!navigated_ || !Usable() || !committed_ || loaded_) {
    const int state = navigated_ ? settled() : 0;
    Later([done, state] { done(state); });
    return;
  }
  Evaluate(QStringLiteral("document.readyState"),
           [this, done, settled](const QVariant& value, bool ok) {
             if (!ok) {
               done(settled());
               return;
             }
             const int state = ReadyStateNumber(value.toString());
             done(loading_ ? std::min(state, 3) : state);
           });
}

void TChromiumAsyncPage::Evaluate(const QString& script, TValueHandler done) {
  auto pending = std::make_shared<TValueHandler>(std::move(done));
  if (!Usable()) {
    Later([pending] { AnswerOnce(pending, QVariant(), false); });
    return;
  }
  QTimer::singleShot(scriptTimeoutMs_, &context_, [this, pending] {
    if (!*pending) return;
    const QPointer<QObject> alive(&context_);
    NotResponding();
    if (alive) AnswerOnce(pending, QVariant(), false);
  });
  InWorld([this, script, pending](int context) {
    if (!*pending) return;
    if (context == 0) {
      AnswerOnce(pending, QVariant(), false);
      return;
    }
    EvaluateIn(context, script, true, [pending](const QJsonValue& value, bool ok) {
      AnswerOnce(pending, value.toVariant(), ok);
    });
  });
}

void TChromiumAsyncPage::InWorld(std::function<void(int context)> done) {
  if (world_ != 0) {
    done(world_);
    return;
  }
  const int document = document_;
  Command("Page.createIsolatedWorld", {{"frameId", targetId_}, {"worldName", "vistrel"}},
          [this, document, done](const TAnswer& answer) {
            const int context = answer.Result.value("executionContextId").toInt();
            if (context == 0 || document == document_) {
              if (context != 0) world_ = context;
              done(context);
              return;
            }
            InWorld(done);  // made in a document that has since been replaced
          });
}

void TChromiumAsyncPage::EvaluateIn(int context, const QString& script, bool awaitPromise,
                                    std::function<void(const QJsonValue& value, bool ok)> done) {
  Command("Runtime.evaluate",
          {{"expression", script},
           {"contextId", context},
           {"returnByValue", true},
           {"awaitPromise", awaitPromise}},
          [done](const TAnswer& answer) {
            if (!answer.Ok() || answer.Result.contains("exceptionDetails")) {
              done({}, false);
              return;
            }
            done(answer.Result.value("result").toObject().value("value"), true);
          });
}

void TChromiumAsyncPage::Draw(TDrawHandler done) {
  auto pending = std::make_shared<TDrawHandler>(std::move(done));
  if (!Usable()) {
    Later([pending] { AnswerOnce(pending, TBitmap(), false); });
    return;
  }
  // Until its navigation commits, the page shows the fresh target's empty document, which
  // presents no frame to wait for.
  if (navigated_ && !committed_) {
    Later([pending, size = size_] {
      AnswerOnce(pending, WhiteBitmap(size.width(), size.height()), true);
    });
    return;
  }
  QTimer::singleShot(kCaptureTimeoutMs, &context_, [this, pending] {
    if (!*pending) return;
    const QPointer<QObject> alive(&context_);
    NotResponding();
    if (alive) AnswerOnce(pending, TBitmap(), false);
  });
  Capture(0, pending);
}

// The picture is taken once the page has presented a frame of the viewport's size.
void TChromiumAsyncPage::Capture(int attempt, std::shared_ptr<TDrawHandler> pending) {
  Evaluate(kNextFrameScript, [this, attempt, pending](const QVariant& value, bool ok) {
    if (!*pending) return;
    if (!ok) {
      AnswerOnce(pending, TBitmap(), false);
      return;
    }
    const QVariantList shown = value.toList();
    if (QSize(shown.value(0).toInt(), shown.value(1).toInt()) != size_ &&
        attempt + 1 < kFrameAttempts) {
      Command("Emulation.setDeviceMetricsOverride", DeviceMetrics(size_, scaleFactor_));
      Capture(attempt + 1, pending);
      return;
    }
    Command("Page.captureScreenshot", WholeViewportShot(), [this, pending](const TAnswer& answer) {
      std::optional<TBitmap> picture = answer.Ok() ? DecodeShot(answer.Result) : std::nullopt;
      if (picture && IsAbout(QSize(picture->Width(), picture->Height()),
                             ScaledSize(size_, scaleFactor_))) {
        AnswerOnce(pending, std::move(*picture), true);
        return;
      }
      // No picture of the page: the entry fails rather than show an empty one as good.
      if (failure_.isEmpty() && factory_ && factory_->BrowserOpen()) failure_ = kNotRespondingText;
      AnswerOnce(pending, TBitmap(), false);
    });
  });
}

// Answers are handed on from the event loop when they come from inside a call of ours, or from
// a browser that has ended (whose pipe answers everything at once as it closes).
void TChromiumAsyncPage::Command(const QString& method, const QJsonObject& params,
                                 TAnswerHandler done) {
  if (sessionId_.isEmpty() || !factory_ || !factory_->BrowserOpen()) {
    if (done) Later([done] { done({{}, kNoPage}); });
    return;
  }
  auto sending = std::make_shared<bool>(true);
  TAnswerHandler answer;
  if (done) {
    answer = [this, alive = QPointer<QObject>(&context_), sending, done](const TAnswer& reply) {
      if (!alive) return;
      if (*sending || !factory_ || !factory_->BrowserOpen())
        Later([done, reply] { done(reply); });
      else
        done(reply);
    };
  }
  factory_->Session().Send(method, params, sessionId_, std::move(answer));
  *sending = false;
}

void TChromiumAsyncPage::Later(std::function<void()> call) {
  QTimer::singleShot(0, &context_, std::move(call));
}

}  // namespace vistrel
