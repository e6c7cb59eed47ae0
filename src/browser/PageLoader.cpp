/*
 * Drives one page load: LoadPage sets a user agent, goes through a blank page to the wanted
 * address and turns the way the wait ended into an outcome. NavigateAndWait blocks on
 * FCompleteEvent, whose periodic handler polls the ready state until fixedWait_ counts it as
 * settled. A navigation error only stores its code, which Outcome reads after the wait.
 */
#include "browser/PageLoader.h"

namespace vistrel {

TPageLoader::TPageLoader(IWebBrowser& browser, TWaitSystem& system)
    : FBrowser(browser), FSystem(system), FCompleteEvent(system), FDelayEvent(system) {
  FCompleteEvent.SetReCheckStateMilliseconds(kCheckStatePeriodMs);
  FCompleteEvent.SetCheckStateEvent([this](TMsgEvent& sender) { CompleteEventCheckState(sender); });
  FBrowser.OnNavigateError = [this](const QString& statusCode) {
    WebBrowser1NavigateError(statusCode);
  };
}

// The callback captures this, and the browser is only borrowed, so it must not keep the callback.
TPageLoader::~TPageLoader() { FBrowser.OnNavigateError = nullptr; }

TLoadOutcome TPageLoader::LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs,
                                   const TUserAgentRotation& userAgents) {
  Report({TLoadStepKind::Loading, url, {}});
  Delay(500);

  FBrowser.SetUserAgent(userAgents_.Next(userAgents));

  if (NavigateAndWait(QStringLiteral("about:blank"), kBlankPageTimeoutMs) == wrSignaled) {
    try {
      FBrowser.WritePageValue(QStringLiteral("document.body.scroll"), QStringLiteral("no"));
    } catch (const BrowserError&) {
      // The blank page's scroll bars only matter for looks.
    }
    Delay(1000);
  }

  const TLoadOutcome outcome = Outcome(NavigateAndWait(url, timeoutMs));
  Report({TLoadStepKind::Finished, url, outcome});
  Delay(1000);

  if (outcome.Ok() && delayMs > 0) {
    // The step carries whole seconds: a delayMs of 2500 is reported as 2, yet waited in full.
    Report({TLoadStepKind::Delaying, url, outcome, delayMs / 1000});
    Delay(delayMs);
    Report({TLoadStepKind::DelayEnded, url, outcome});
  }
  return outcome;
}

// Nothing here sets FDelayEvent, so the wait runs until its time-out.
void TPageLoader::Delay(quint32 milliseconds) { FDelayEvent.MsgWaitFor(milliseconds); }

void TPageLoader::CompleteEventCheckState(TMsgEvent& sender) {
  if (fixedWait_.Settled(FBrowser.ReadyState(),
                         MilliSecondsBetween(sender.Now(), sender.WaitBeginTime())))
    sender.SetEvent();
}

void TPageLoader::Report(const TLoadStep& step) {
  if (OnStep) OnStep(step);
}

TWaitResult TPageLoader::NavigateAndWait(const QString& url, quint32 timeoutMs) {
  // All of this is cleared before Navigate2: an event left set by the blank page would end the
  // next wait at once.
  fixedWait_.Reset();
  FCompleteEvent.ResetEvent();
  FNavigateError.clear();
  FNavigateFailed = false;
  FBrowser.Navigate2({url, FBrowser.UserAgent(), timeoutMs});
  return FCompleteEvent.MsgWaitFor(timeoutMs);
}

TLoadOutcome TPageLoader::Outcome(TWaitResult waitResult) const {
  switch (waitResult) {
    case wrSignaled:
      // The ready state can settle although the navigation failed, so the stored error decides;
      // after a time-out it is ignored.
      if (FNavigateFailed) return {TLoadResult::NavigateError, FNavigateError};
      return {TLoadResult::Completed, QString()};
    case wrTimeout:
      return {TLoadResult::Timeout, QString()};
    case wrAbandoned:
      return {TLoadResult::Abandoned, QString()};
    default:
      return {TLoadResult::WaitError, QString()};
  }
}

void TPageLoader::WebBrowser1NavigateError(const QString& statusCode) {
  FNavigateError = statusCode;
  FNavigateFailed = true;
}

}  // namespace vistrel
