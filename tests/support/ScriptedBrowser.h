#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "core/Bitmap.h"
#include "core/WebBrowser.h"

namespace vistrel::testing {

// A browser without an engine: tests script what it reports and read what was asked of it.
// It is its own panel, so resizing the panel resizes the control.
class ScriptedBrowser : public IWebBrowser, public IBrowserPanel {
 public:
  // --- script ---
  std::function<int()> readyState = [] { return 4; };
  bool hasDocument = true;
  bool hasViewObject = true;
  QMap<QString, int> pageIntegers;  // absent chains raise BrowserError
  QSet<QString> failingWrites;      // chains whose write raises BrowserError
  // Colour of page pixel (x, y); the drawing shows the top-left Width() x Height() of it.
  std::function<TRGB(int x, int y)> page = [](int, int) { return TRGB{255, 255, 255}; };
  std::function<void()> onNavigate;                   // runs after a navigation is recorded
  std::function<void()> onDraw;                       // runs before drawing
  std::function<void(const QString& chain)> onWrite;  // runs before a page value is written
  QString pageFailure;                                // what PageFailure() answers

  // --- record ---
  std::vector<std::pair<QString, QString>> navigations;  // url, user agent
  std::vector<quint32> timeouts;                         // of each navigation
  std::vector<std::pair<QString, QString>> writes;       // chain, value
  QStringList agentsSet;
  int draws = 0;

  // IWebBrowser
  void Navigate2(const TNavigateRequest& request) override {
    navigations.emplace_back(request.Url, request.UserAgent);
    timeouts.push_back(request.TimeoutMs);
    if (onNavigate) onNavigate();
  }
  int ReadyState() override { return readyState(); }
  bool HasDocument() override { return hasDocument; }
  int ReadPageInteger(const QString& chain) override {
    auto it = pageIntegers.find(chain);
    if (it == pageIntegers.end()) throw BrowserError("no page value " + chain.toStdString());
    return *it;
  }
  void WritePageValue(const QString& chain, const QString& value) override {
    if (onWrite) onWrite(chain);
    if (failingWrites.contains(chain)) throw BrowserError("cannot set " + chain.toStdString());
    writes.emplace_back(chain, value);
  }
  bool DrawDocument(TBitmap& target) override {
    if (onDraw) onDraw();
    if (!hasDocument || !hasViewObject) return false;
    ++draws;
    for (int y = 0; y < target.Height(); ++y)
      for (int x = 0; x < target.Width(); ++x) target.Pixel(x, y) = page(x, y);
    return true;
  }
  int Width() override { return width_; }
  int Height() override { return height_; }
  void SetUserAgent(const QString& agent) override {
    agent_ = agent;
    agentsSet << agent;
  }
  QString UserAgent() const override { return agent_; }
  QString Url() const override {
    return navigations.empty() ? QString() : navigations.back().first;
  }
  QString PageFailure() const override { return pageFailure; }

  // IBrowserPanel
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { width_ = width; }
  void SetHeight(int height) override { height_ = height; }

  // Fires the navigate-error event as the engine would.
  void FireNavigateError(const QString& status) {
    if (OnNavigateError) OnNavigateError(status);
  }

 private:
  int width_ = 1200;
  int height_ = 800;
  QString agent_;
};

}  // namespace vistrel::testing
