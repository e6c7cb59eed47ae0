#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "browser/MsgEvent.h"
#include "core/WebBrowser.h"
#include "page/LoadStep.h"
#include "page/UserAgents.h"
#include "page/WaitRules.h"

namespace vistrel {

// Loads one URL into the browser over a blank page and decides whether it completed: the ready
// state seen complete twice, or five seconds into the wait with the page at least loaded.
// Every step is reported to OnStep as it happens.
class TPageLoader {
 public:
  explicit TPageLoader(IWebBrowser& browser, TWaitSystem& system = TWaitSystem::Default());
  ~TPageLoader();
  TPageLoader(const TPageLoader&) = delete;
  TPageLoader& operator=(const TPageLoader&) = delete;

  // Completed when the page completed without a navigation error; then also waits delayMs.
  // Errors of the browser's navigation and ready state reach the caller.
  TLoadOutcome LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs,
                        const TUserAgentRotation& userAgents);

  // Waits while the UI keeps dispatching its events.
  void Delay(quint32 milliseconds);

  // Check-state handler of the completion event; signals sender once the page counts as complete.
  void CompleteEventCheckState(TMsgEvent& sender);

  // Where the rotation of user agents stands; runs may share it.
  TUserAgentCycle& UserAgents() { return userAgents_; }
  // Index of the user agent used last; -1 before the first rotated load. It survives from load
  // to load and from run to run.
  int CurrentUA() const { return userAgents_.Current(); }

  // The wait system the loader's waits and clock run on.
  TWaitSystem& System() const { return FSystem; }

  std::function<void(const TLoadStep& step)> OnStep;

 private:
  void Report(const TLoadStep& step);
  // Clears what the previous wait saw, navigates and waits for completion.
  TWaitResult NavigateAndWait(const QString& url, quint32 timeoutMs);
  TLoadOutcome Outcome(TWaitResult waitResult) const;
  void WebBrowser1NavigateError(const QString& statusCode);

  IWebBrowser& FBrowser;
  TWaitSystem& FSystem;
  TMsgEvent FCompleteEvent;
  TMsgEvent FDelayEvent;
  TFixedWait fixedWait_;
  QString FNavigateError;  // status code of the last navigation error, empty when none
  bool FNavigateFailed = false;
  TUserAgentCycle userAgents_;
};

}  // namespace vistrel
