#include "browser/PageLoader.h"

namespace vistrel {

namespace {

constexpr int kReadyLoaded = 2;
constexpr int kReadyComplete = 4;
constexpr quint32 kCheckStatePeriodMs = 100;
constexpr quint32 kBlankPageTimeoutMs = 1000;
// A page that never finishes (an endless request) still counts once this much of the wait has
// passed and it is at least loaded.
constexpr qint64 kSettledAfterMs = 5000;

QString UserAgentHeader(const QString& agent) {
  return QStringLiteral("User-Agent:") + agent + QStringLiteral("\r\n");
}

}  // namespace

TPageLoader::TPageLoader(IWebBrowser& browser, IStatusBar& statusBar, const QStringList& userAgents,
                         const bool& rotateUA, TWaitSystem& system)
    : FBrowser(browser),
      FStatusBar(statusBar),
      FUserAgents(userAgents),
      FRotateUA(rotateUA),
      FCompleteEvent(system),
      FDelayEvent(system) {
  FCompleteEvent.SetReCheckStateMilliseconds(kCheckStatePeriodMs);
  FCompleteEvent.SetCheckStateEvent([this](TMsgEvent& sender) { CompleteEventCheckState(sender); });
  FBrowser.OnNavigateError = [this](const QString& statusCode) {
    WebBrowser1NavigateError(statusCode);
  };
}

TPageLoader::~TPageLoader() { FBrowser.OnNavigateError = nullptr; }

bool TPageLoader::LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs) {
  FStatusBar.SetPanelText(0, QStringLiteral("Loading..."));
  FStatusBar.SetPanelText(1, url);
  FStatusBar.Update();
  Delay(500);

  ChooseUserAgent();

  if (NavigateAndWait(QStringLiteral("about:blank"), kBlankPageTimeoutMs) == wrSignaled) {
    try {
      FBrowser.WritePageValue(QStringLiteral("document.body.scroll"), QStringLiteral("no"));
    } catch (const BrowserError&) {
      // The blank page's scroll bars only matter for looks.
    }
    Delay(1000);
  }

  const TWaitResult waitResult = NavigateAndWait(url, timeoutMs);
  const bool ok = waitResult == wrSignaled && FNavigateError.isEmpty();
  SetStatus(ResultText(waitResult));
  Delay(1000);

  if (ok && delayMs > 0) {
    SetStatus(QStringLiteral("Delay %1 sec...").arg(delayMs / 1000));
    Delay(delayMs);
    FStatusBar.SetPanelText(0, QStringLiteral("Completed."));
  }
  return ok;
}

void TPageLoader::Delay(quint32 milliseconds) { FDelayEvent.MsgWaitFor(milliseconds); }

void TPageLoader::CompleteEventCheckState(TMsgEvent& sender) {
  if (FBrowser.ReadyState() == kReadyComplete) ++FWBCompleted;
  if (FWBCompleted >= 2) {
    sender.SetEvent();
    return;
  }
  if (FWBCompleted != 1 && FBrowser.ReadyState() < kReadyLoaded) return;
  if (MilliSecondsBetween(sender.Now(), sender.WaitBeginTime()) >= kSettledAfterMs)
    sender.SetEvent();
}

void TPageLoader::SetStatus(const QString& step) {
  FStatusBar.SetPanelText(0, step);
  FStatusBar.Update();
}

void TPageLoader::ChooseUserAgent() {
  if (FRotateUA && !FUserAgents.isEmpty()) {
    ++FCurrentUA;
    if (FCurrentUA >= FUserAgents.size()) FCurrentUA = 0;
    FBrowser.SetUserAgent(FUserAgents.at(FCurrentUA));
  } else {
    FBrowser.SetUserAgent(QString());
  }
}

TWaitResult TPageLoader::NavigateAndWait(const QString& url, quint32 timeoutMs) {
  FWBCompleted = 0;
  FCompleteEvent.ResetEvent();
  FNavigateError.clear();
  FBrowser.Navigate2(url, UserAgentHeader(FBrowser.UserAgent()));
  return FCompleteEvent.MsgWaitFor(timeoutMs);
}

QString TPageLoader::ResultText(TWaitResult waitResult) const {
  switch (waitResult) {
    case wrSignaled:
      return FNavigateError.isEmpty() ? QStringLiteral("Completed.") : FNavigateError;
    case wrTimeout:
      return QStringLiteral("Timeout.");
    case wrAbandoned:
      return QStringLiteral("Avandoned.");
    default:
      return QStringLiteral("Error.");
  }
}

void TPageLoader::WebBrowser1NavigateError(const QString& statusCode) {
  FNavigateError = QStringLiteral("Failed: ") + statusCode;
}

}  // namespace vistrel
