/*
 * Drives one page target of a Chromium process for a browser panel, with blocking calls laid over
 * a session that works by events. Navigate2 starts a load and returns; events then move
 * committed_, loaded_ and loading_, from which ReadyState works out its number. Reading or writing
 * page values and drawing first bring the viewport to the panel's size, then wait for the page's
 * answer. failure_ holds the reason a page cannot count as good, and each navigation clears it.
 * Targets and browsers that can no longer be used are replaced when the next navigation starts.
 */
#include "chromium/ChromiumWebBrowser.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "browser/MsgEvent.h"
#include "browser/PageScripts.h"
#include "chromium/ChromiumProcess.h"
#include "chromium/ChromiumProtocol.h"
#include "chromium/DevToolsSession.h"
#include "core/Bitmap.h"

namespace vistrel {

namespace {

// The first answer has to wait for the whole browser to come up, so it gets twice the time of an
// ordinary command.
constexpr quint32 kStartTimeoutMs = 20000;
constexpr quint32 kCommandTimeoutMs = 10000;
constexpr quint32 kCaptureTimeoutMs = 30000;
constexpr quint32 kAttachPollMs = 10;

const QString kBlank = QStringLiteral("about:blank");

// Copies the part of picture that fits into target at its top left.
void Paste(TBitmap& target, const TBitmap& picture) {
  // The smaller of each dimension keeps the copy inside both bitmaps, at three bytes a pixel: a
  // 1000x500 picture pasted into an 800x600 target copies 500 rows of 2400 bytes, and the target's
  // last 100 rows keep what they held.
  const int width = std::min(target.Width(), picture.Width());
  const int height = std::min(target.Height(), picture.Height());
  for (int y = 0; y < height; ++y)
    std::memcpy(target.ScanLine(y), picture.ScanLine(y), static_cast<std::size_t>(width) * 3);
}

}  // namespace

// The memory watch is given a function rather than a number because a restarted browser has
// another process id.
TChromiumBrowser::TChromiumBrowser(IBrowserPanel& panel)
    : panel_(panel), memoryWatch_([this] { return BrowserPid(); }) {
  StartBrowser();
}

TChromiumBrowser::~TChromiumBrowser() { StopBrowser(); }

qint64 TChromiumBrowser::BrowserPid() const { return process_ ? process_->Pid() : 0; }

bool TChromiumBrowser::BrowserRunning() const { return session_ && session_->Open(); }

// Leaves either a browser that is fully set up or none: the handlers are in place before the first
// call, and a failed step takes everything down again before the error goes on.
void TChromiumBrowser::StartBrowser() {
  process_ = std::make_unique<TChromiumProcess>();
  session_ = std::make_unique<TDevToolsSession>(*process_);
  session_->OnEvent = [this](const QString& method, const QJsonObject& params,
                             const QString& session) { OnEvent(method, params, session); };
  session_->OnClosed = [this] { OnBrowserClosed(); };
  try {
    const QJsonObject version = session_->Call("Browser.getVersion", {}, {}, kStartTimeoutMs);
    defaultUserAgent_ = DesktopUserAgent(version);
    SetUpBrowser(*session_);
    // The browser's first pages must be known before auto-attach is switched on, since that
    // attaches to existing pages too and OnAttached would close an unknown one as a pop-up.
    for (const QJsonValue& target : session_->Call("Target.getTargets", {}, {}, kCommandTimeoutMs)
                                        .value("targetInfos")
                                        .toArray())
      startupTargets_.insert(target.toObject().value("targetId").toString());
    session_->Call("Target.setAutoAttach", HoldNewPages());
  } catch (const BrowserError&) {
    StopBrowser();
    throw;
  }
}

// May be called with nothing running. The state of the navigation is left alone, because Navigate2
// sets it first and then restarts the browser through here.
void TChromiumBrowser::StopBrowser() {
  if (BrowserRunning()) {
    CloseTarget();
    session_->Send("Browser.close");
  }
  // The session was built on the process object, so it goes first.
  session_.reset();
  process_.reset();
  startupTargets_.clear();
  attached_.clear();
  targetId_.clear();
  sessionId_.clear();
}

// Called from the session's own callback, so session_ and process_ are not destroyed here; the
// next Navigate2 finds them closed and replaces them. A reason already in failure_ is kept, as it
// came first.
void TChromiumBrowser::OnBrowserClosed() {
  attached_.clear();
  targetId_.clear();
  sessionId_.clear();
  if (failure_.isEmpty()) failure_ = QStringLiteral("browser ended");
  FailNavigation(QStringLiteral("browser ended"));
}

void TChromiumBrowser::OnEvent(const QString& method, const QJsonObject& params,
                               const QString& session) {
  // Events of pop-ups and of targets already given up carry another session id and are dropped
  // here.
  if (!session.isEmpty()) {
    if (session == sessionId_) OnPageEvent(method, params);
    return;
  }
  if (method == QLatin1String("Target.attachedToTarget")) {
    OnAttached(params);
  } else if (method == QLatin1String("Target.targetCrashed")) {
    if (params.value("targetId").toString() != targetId_) return;
    const QString text = memoryWatch_.CrashReason(params.value("status").toString());
    // targetId_ stays, so that CloseTarget can still close the crashed target later.
    sessionId_.clear();
    if (failure_.isEmpty()) failure_ = text;
    // A renderer that dies before the load event fails the load, also when Chromium had
    // already ended the navigation as aborted.
    if (!loaded_) loading_ = true;
    FailNavigation(text);
  } else if (method == QLatin1String("Target.detachedFromTarget")) {
    if (params.value("sessionId").toString() == sessionId_) sessionId_.clear();
  } else if (method == QLatin1String("Browser.downloadWillBegin")) {
    if (params.value("frameId").toString() == targetId_) failure_ = QStringLiteral("download");
  }
}

// Pages we open are kept, and so is the browser's first blank page; any other page was opened by
// a page and is closed before it loads; anything else (workers) runs on unobserved.
void TChromiumBrowser::OnAttached(const QJsonObject& params) {
  const QJsonObject info = params.value("targetInfo").toObject();
  const QString target = info.value("targetId").toString();
  const QString session = params.value("sessionId").toString();
  if (info.value("type").toString() == QLatin1String("page")) {
    // A pop-up can attach while our own target is being made; one that names its opener is not
    // taken for ours. The session is stored by target id because this event may come before the
    // answer that tells OpenTarget the id.
    if (expectingTarget_ && info.value("openerId").toString().isEmpty()) {
      attached_.insert(target, session);
    } else if (!startupTargets_.contains(target)) {
      ClosePopUp(*session_, target, session);
    } else {
      LetRun(*session_, session, false);
    }
    return;
  }
  LetRun(*session_, session, true);
}

void TChromiumBrowser::OnPageEvent(const QString& method, const QJsonObject& params) {
  if (method == QLatin1String("Page.frameNavigated")) {
    const QJsonObject frame = params.value("frame").toObject();
    // Only the main frame has no parent; navigations of embedded frames change nothing here.
    if (frame.contains("parentId")) return;
    committed_ = true;
    const QString url = CommittedUrl(frame);
    // Chromium's error page gives an empty address, and url_ then keeps the one that was asked
    // for.
    if (!url.isEmpty()) url_ = url;
  } else if (method == QLatin1String("Page.loadEventFired")) {
    // The load event of the previous document can still arrive after Navigate2 has reset the
    // flags; it must not end the new load.
    if (!committed_) return;
    loaded_ = true;
    loading_ = false;
  } else if (method == QLatin1String("Network.responseReceived")) {
    if (!loading_) return;
    // Chromium gives a page target and its main frame the same id, so targetId_ serves as the
    // frame id. An error status such as 404 is reported, but loading_ stays set because the
    // server's error page goes on loading.
    const int status = DocumentStatus(params, targetId_);
    if (status >= 400) ReportNavigateError(QString::number(status));
  } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
    AnswerDialog(*session_, params, sessionId_);
  } else if (method == QLatin1String("Page.downloadWillBegin")) {
    failure_ = QStringLiteral("download");
  }
}

// Replaces the current target with a blank one and returns once it runs. The new page is held at
// first, so its events and viewport are set up before anything in it happens.
void TChromiumBrowser::OpenTarget() {
  CloseTarget();
  pageHung_ = false;
  // A new target has no size set yet. With the old value kept, ApplyViewport would skip the
  // command whenever the panel had not changed.
  viewport_ = QSize();
  expectingTarget_ = true;
  // Lowers the flag on every way out, a throw included; left up, it would make OnAttached keep a
  // later page as ours.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{expectingTarget_};
  const QString target =
      session_->Call("Target.createTarget", {{"url", kBlank}}, {}, kCommandTimeoutMs)
          .value("targetId")
          .toString();
  TMsgEvent attached;
  attached.SetReCheckStateMilliseconds(kAttachPollMs);
  // The attachment may already be there or still be on its way. This looks every 10 ms for up to
  // 10 seconds, and stops early when the browser ends.
  attached.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (attached_.contains(target) || !BrowserRunning()) sender.SetEvent();
  });
  attached.MsgWaitFor(kCommandTimeoutMs);
  const QString session = attached_.take(target);
  if (session.isEmpty()) throw BrowserError("Chromium did not attach to its page");
  // Set before the steps below, which address the page by sessionId_.
  targetId_ = target;
  sessionId_ = session;
  EnablePageEvents(*session_, sessionId_);
  ApplyViewport();
  PageCall("Runtime.runIfWaitingForDebugger", {}, kCommandTimeoutMs);
}

void TChromiumBrowser::CloseTarget() {
  if (!targetId_.isEmpty() && BrowserRunning())
    session_->Send("Target.closeTarget", {{"targetId", targetId_}});
  // Cleared at once, without waiting for an answer, so late events of the closing page no longer
  // match.
  targetId_.clear();
  sessionId_.clear();
}

QJsonObject TChromiumBrowser::PageCall(const QString& method, const QJsonObject& params,
                                       quint32 timeoutMs) {
  if (!PageUsable()) throw BrowserError("The page has no document that answers");
  return session_->Call(method, params, sessionId_, timeoutMs);
}

void TChromiumBrowser::ApplyViewport() {
  const QSize size(panel_.Width(), panel_.Height());
  if (size == viewport_) return;
  PageCall("Emulation.setDeviceMetricsOverride", DeviceMetrics(size), kCommandTimeoutMs);
  // Remembered only after the call has succeeded, so a size that failed to apply is tried again
  // next time.
  viewport_ = size;
}

// Errors are not thrown to the caller but reported through FailNavigation. That only reports while
// loading_ is set, so the flags are reset before the first step that can fail.
void TChromiumBrowser::Navigate2(const TNavigateRequest& request) {
  ++navigation_;
  navigated_ = true;
  loading_ = true;
  committed_ = false;
  loaded_ = false;
  failure_.clear();
  url_ = request.Url;
  try {
    if (!BrowserRunning()) {
      StopBrowser();
      StartBrowser();
    }
    const bool blank = request.Url == kBlank;
    // A blank page always gets a fresh target, which shows about:blank from the start; no
    // navigation is sent and the flags are set as for a finished load.
    if (blank || !PageUsable()) OpenTarget();
    if (blank) {
      committed_ = true;
      loaded_ = true;
      loading_ = false;
      return;
    }
    StartNavigation(request.Url);
  } catch (const BrowserError&) {
    FailNavigation(BrowserRunning() ? QStringLiteral("not responding")
                                    : QStringLiteral("browser ended"));
  }
}

void TChromiumBrowser::StartNavigation(const QString& url) {
  const QString address = NavigableUrl(url);
  if (address.isEmpty()) {
    FailNavigation(QString::number(kNetInvalidUrl));
    return;
  }
  ApplyViewport();
  // Sent ahead of Page.navigate on the same session so that the load's first request already
  // carries it, and each time because FUserAgent may have changed since.
  session_->Send("Network.setUserAgentOverride",
                 {{"userAgent", FUserAgent.isEmpty() ? defaultUserAgent_ : FUserAgent}},
                 sessionId_);
  // The answer may come after another navigation has begun. If this is number 1 and navigation_ is
  // 2 by then, the answer is dropped instead of failing the newer load.
  const int navigation = navigation_;
  session_->Send("Page.navigate", {{"url", address}}, sessionId_,
                 [this, navigation](const TDevToolsSession::TAnswer& answer) {
                   if (navigation != navigation_) return;
                   if (!answer.Ok()) {
                     FailNavigation(BrowserRunning() ? QString::number(kNetInvalidUrl)
                                                     : QStringLiteral("browser ended"));
                     return;
                   }
                   OnNavigateAnswer(answer.Result);
                 });
}

void TChromiumBrowser::OnNavigateAnswer(const QJsonObject& result) {
  const QString errorText = result.value("errorText").toString();
  // No error text does not mean the page has loaded; that is told by Page.loadEventFired.
  if (errorText.isEmpty()) return;
  // Our own cancel, or a response that became a download: the load simply ends.
  if (IsAbortedNavigation(errorText)) {
    // OnNavigateError is not called. If nothing was committed, ReadyState gives 4 from here on, so
    // a caller that waits for the end is released.
    loading_ = false;
    return;
  }
  FailNavigation(NetErrorCode(errorText));
}

void TChromiumBrowser::FailNavigation(const QString& statusCode) {
  if (!loading_) return;
  // Cleared before the callback runs, so a load fails at most once, for instance when a crash is
  // followed by the browser's end, and a navigation started from the callback keeps its own flag.
  loading_ = false;
  ReportNavigateError(statusCode);
}

void TChromiumBrowser::ReportNavigateError(const QString& statusCode) {
  if (OnNavigateError) OnNavigateError(statusCode);
}

// Gives 0 before the first navigation, 1 while a load has no document yet, and 4 once it is over,
// also when it failed. Between commit and load event the page itself is asked.
int TChromiumBrowser::ReadyState() {
  if (!navigated_) return 0;
  if (!PageUsable() || !committed_) return loading_ ? 1 : 4;
  if (loaded_) return 4;
  int state = 1;
  try {
    state = ReadyStateNumber(Evaluate(QStringLiteral("document.readyState")).toString());
  } catch (const BrowserError&) {
    if (pageHung_) FailNavigation(QStringLiteral("not responding"));
    return loading_ ? 1 : 4;
  }
  // The document may call itself complete before its load event has reached us, so a 4 is held at
  // 3 while loading_ is set. Once the load has ended in another way, the page's own state counts.
  return loading_ ? std::min(state, 3) : state;
}

bool TChromiumBrowser::HasDocument() { return navigated_ && PageUsable(); }

QJsonValue TChromiumBrowser::Evaluate(const QString& script) {
  if (!PageUsable()) throw BrowserError("The page has no document that answers");
  const std::optional<TDevToolsSession::TAnswer> answer =
      session_->Request("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}},
                        sessionId_, scriptTimeoutMs_);
  if (!answer) {
    // Only a missing answer marks the page as hung; a protocol error or an exception in the script
    // shows that it still responds. The mark stays until OpenTarget makes a new target.
    pageHung_ = true;
    throw BrowserError("The page did not answer in time");
  }
  if (!answer->Ok()) throw BrowserError(answer->Error.toStdString());
  if (answer->Result.contains("exceptionDetails")) throw BrowserError("The page's script failed");
  // returnByValue brings the result as plain JSON data. A script that yields undefined gives an
  // undefined QJsonValue, which fails the type checks of the callers below.
  return answer->Result.value("result").toObject().value("value");
}

int TChromiumBrowser::ReadPageInteger(const QString& chain) {
  ApplyViewport();
  const QJsonValue value = Evaluate(ReadValueScript(chain));
  // Anything but a number becomes NaN and is refused, the string "12" included. The range is
  // checked before the cast, which is undefined for a double outside int: 3000000000 raises an
  // error, while 12.7 is cut to 12.
  const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!value.isDouble() || !std::isfinite(number) || number < std::numeric_limits<int>::min() ||
      number > std::numeric_limits<int>::max()) {
    throw BrowserError(chain.toStdString() + " is not an integer");
  }
  return static_cast<int>(number);
}

void TChromiumBrowser::WritePageValue(const QString& chain, const QString& value) {
  // The size comes first, since what is written may depend on the page's layout.
  ApplyViewport();
  // The script has to return true; any other result counts as not written.
  if (!Evaluate(WriteValueScript(chain, value)).toBool())
    throw BrowserError("cannot set " + chain.toStdString());
}

// The whole viewport in one picture, however large.
bool TChromiumBrowser::DrawDocument(TBitmap& target) {
  // False means only that there is no document to draw. A failure further on still returns true
  // and is told through failure_, so callers have to look there as well.
  if (!HasDocument()) return false;
  try {
    ApplyViewport();
    const std::optional<TBitmap> picture =
        DecodeShot(PageCall("Page.captureScreenshot", WholeViewportShot(), kCaptureTimeoutMs));
    if (!picture) throw BrowserError("Chromium sent no picture");
    Paste(target, *picture);
    // Checked after pasting, so the target holds the part that did arrive. A larger picture is no
    // error; Paste cuts it.
    if (picture->Width() < target.Width() || picture->Height() < target.Height())
      throw BrowserError("Chromium drew less than the viewport");
  } catch (const BrowserError&) {
    // No picture of the page: the entry fails rather than show an empty one as good.
    if (failure_.isEmpty()) failure_ = QStringLiteral("not responding");
  }
  return true;
}

}  // namespace vistrel
