/*
 * Shows a window with a browser in it and loads pages there, gathering navigation errors until the
 * next load starts.
 */
#include "EngineHost.h"

#include "browser/MsgEvent.h"

namespace vistrel::testing {

EngineHost::EngineHost(int width, int height) {
  window_.resize(width, height);
  browser_ = std::make_unique<TWebBrowser>(&window_);
  browser_->OnNavigateError = [this](const QString& statusCode) { errors_ << statusCode; };
  window_.show();
}

// The error callback appends to errors_, which would be destroyed before browser_ by member order,
// so the browser goes first.
EngineHost::~EngineHost() { browser_.reset(); }

bool EngineHost::Open(const QString& url, quint32 timeoutMs) {
  errors_.clear();
  TMsgEvent complete;
  complete.SetReCheckStateMilliseconds(20);
  complete.SetCheckStateEvent([this](TMsgEvent& sender) {
    if (browser_->ReadyState() == 4) sender.SetEvent();
  });
  browser_->Navigate2({url});
  return complete.MsgWaitFor(timeoutMs) == wrSignaled;
}

}  // namespace vistrel::testing
