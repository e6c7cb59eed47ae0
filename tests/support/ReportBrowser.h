#pragma once

#include <QJsonValue>
#include <QString>

#include "chromium/ChromiumProcess.h"
#include "chromium/DevToolsSession.h"

namespace vistrel {

// A page in a headless Chromium of its own, driven over the DevTools protocol: for trying a
// report as a user's browser shows it. Raises BrowserError when Chromium cannot be started or
// does not answer.
class TReportBrowser {
 public:
  TReportBrowser(int width = 1200, int height = 800);

  // Loads url and waits for its load event.
  void Open(const QString& url);
  // Starts loading url; returns once the page is the one shown, before it has loaded.
  void Navigate(const QString& url);
  // The value of expression in the page; a promise is waited for. Raises BrowserError for an
  // exception or no answer within timeoutMs.
  QJsonValue Evaluate(const QString& expression, quint32 timeoutMs = 60000);
  // Waits until condition (an expression) holds in the page.
  void WaitFor(const QString& condition, quint32 timeoutMs = 60000);
  // The page as shown, as a PNG file.
  void Screenshot(const QString& path);

 private:
  TChromiumProcess process_;
  TDevToolsSession session_;
  QString target_;
};

}  // namespace vistrel
