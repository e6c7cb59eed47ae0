#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "browser/EngineWebBrowser.h"
#include "core/WebBrowser.h"

namespace vistrel::testing {

// A shown window that is the browser's panel: the real browser fills it and its size is the
// viewport. For tests on the real engine; needs the QApplication of EngineTestMain.
class EngineHost final : public IBrowserPanel {
 public:
  explicit EngineHost(int width = 1200, int height = 800);
  ~EngineHost() override;

  TWebBrowser& Browser() { return *browser_; }

  // Navigates and waits (pumping events) until the ready state is complete; false on time-out.
  // Navigation errors reported on the way are in Errors().
  bool Open(const QString& url, quint32 timeoutMs = 10000);
  const QStringList& Errors() const { return errors_; }

  int Width() const override { return window_.width(); }
  int Height() const override { return window_.height(); }
  void SetWidth(int width) override { window_.resize(width, window_.height()); }
  void SetHeight(int height) override { window_.resize(window_.width(), height); }

 private:
  QWidget window_;
  std::unique_ptr<TWebBrowser> browser_;
  QStringList errors_;
};

}  // namespace vistrel::testing
