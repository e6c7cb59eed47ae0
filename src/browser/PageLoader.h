#pragma once

#include <QString>
#include <QStringList>

#include "browser/MsgEvent.h"
#include "browser/WebBrowser.h"

namespace vistrel {

// Loads one URL into the browser over a blank page and decides whether it completed: the ready
// state seen complete twice, or five seconds into the wait with the page at least loaded.
// Every step is shown in the status bar. The user-agent list and the rotate flag belong to the
// window and are read at every load.
class TPageLoader {
 public:
  TPageLoader(IWebBrowser& browser, IStatusBar& statusBar, const QStringList& userAgents,
              const bool& rotateUA, TWaitSystem& system = TWaitSystem::Default());
  ~TPageLoader();
  TPageLoader(const TPageLoader&) = delete;
  TPageLoader& operator=(const TPageLoader&) = delete;

  // True when the page completed without a navigation error; then also waits delayMs.
  // Errors of the browser's navigation and ready state reach the caller.
  bool LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs);

  // Waits while the UI keeps dispatching its events.
  void Delay(quint32 milliseconds);

  // Check-state handler of the completion event; signals sender once the page counts as complete.
  void CompleteEventCheckState(TMsgEvent& sender);

  // Index of the user agent used last; -1 before the first rotated load.
  int CurrentUA() const { return FCurrentUA; }

 private:
  void SetStatus(const QString& step);
  void ChooseUserAgent();
  // Clears what the previous wait saw, navigates and waits for completion.
  TWaitResult NavigateAndWait(const QString& url, quint32 timeoutMs);
  QString ResultText(TWaitResult waitResult) const;
  void WebBrowser1NavigateError(const QString& statusCode);

  IWebBrowser& FBrowser;
  IStatusBar& FStatusBar;
  const QStringList& FUserAgents;
  const bool& FRotateUA;
  TMsgEvent FCompleteEvent;
  TMsgEvent FDelayEvent;
  int FWBCompleted = 0;
  QString FNavigateError;
  int FCurrentUA = -1;
};

}  // namespace vistrel
