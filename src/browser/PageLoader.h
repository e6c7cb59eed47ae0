#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "browser/LoadStep.h"
#include "browser/MsgEvent.h"
#include "core/WebBrowser.h"

namespace vistrel {

// The loader's fixed wait, kept also by pages loading side by side: the ready state is read
// every kCheckStatePeriodMs; complete twice settles the page, and so does a page at least
// loaded (or complete once) kSettledAfterMs into the wait. The blank page before each load is
// waited for kBlankPageTimeoutMs at most.
inline constexpr int kReadyLoaded = 2;
inline constexpr int kReadyComplete = 4;
inline constexpr quint32 kCheckStatePeriodMs = 100;
inline constexpr quint32 kBlankPageTimeoutMs = 1000;
inline constexpr qint64 kSettledAfterMs = 5000;

// The user agents a load chooses from: with Rotate, the next of Agents at every load.
struct TUserAgentRotation {
  QStringList Agents;
  bool Rotate = false;
};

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

  // The agent for the next load: with Rotate, the next of Agents; otherwise empty (the
  // engine's own).
  QString NextUserAgent(const TUserAgentRotation& userAgents);

  // Index of the user agent used last; -1 before the first rotated load. It survives from load
  // to load and from run to run.
  int CurrentUA() const { return FCurrentUA; }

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
  int FWBCompleted = 0;
  QString FNavigateError;  // status code of the last navigation error, empty when none
  bool FNavigateFailed = false;
  int FCurrentUA = -1;
};

}  // namespace vistrel
