#pragma once

#include <QSize>
#include <QString>

#include "page/LoadStep.h"

class QWebEngineLoadingInfo;

namespace vistrel {

// Why a page cannot be used, in the words of IWebBrowser::PageFailure, and where a page's
// latest navigation stands: shared by the engine's browsers.

// A viewport that the capture's bitmap can hold gives none, else why not.
QString ViewportRefusal(QSize viewport);

// How a renderer ended, from QWebEnginePage::RenderProcessTerminationStatus.
QString TerminationText(int status);

// Why a page of the engine can no longer be used (the first reason holds), and whether the
// renderer about to terminate was ended here for its memory.
class TPageFailure {
 public:
  // A new navigation: nothing has failed yet.
  void Clear();
  // Keeps reason unless the page failed already.
  void Set(const QString& reason);
  const QString& Reason() const { return reason_; }
  // Ends the renderer of pid once it uses more than limitMb (0 or less: no limit); true when it
  // did so now, and the page has then failed with "memory limit".
  bool EndRendererOverLimit(qint64 pid, int limitMb);
  // What ends the page now that its renderer terminated with status.
  QString RendererTerminated(int status);

 private:
  QString reason_;
  bool endedForMemory_ = false;
};

// The latest navigation of a page from the engine's loading reports. A finish that comes before
// the navigation has started belongs to the load it replaced and ends nothing.
class TLoadTracker {
 public:
  struct TOutcome {
    bool ended = false;      // the latest navigation ended with this report
    bool succeeded = false;  // ... and loaded
    QString error;           // a status >= 400 or a network failure to report, else empty
  };
  enum class TDownload {
    Unrelated,    // no navigation of ours is or was just under way
    DuringLoad,   // takes the place of the page being loaded: fail the navigation
    AfterItEnded  // the engine ended the navigation as cancelled just before asking
  };

  // A navigation was asked for; it counts as loading from now on.
  void Begin();
  TOutcome Update(const QWebEngineLoadingInfo& info);
  // Ends the navigation under way as failed; true when there was one.
  bool Fail();
  // A response of the page turned into a download (which is never saved).
  TDownload Download();

  bool Loading() const { return loading_; }

 private:
  bool awaitingStart_ = false;  // asked for, its start not reported yet
  bool loading_ = false;
  bool endedAborted_ = false;  // ended cancelled, as it does for a download
};

}  // namespace vistrel
