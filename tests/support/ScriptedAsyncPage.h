#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "page/AsyncPage.h"

namespace vistrel::testing {

// How a scripted page behaves once navigated to; every time is in real milliseconds.
struct AsyncPageScript {
  int loadMs = 20;         // until the load ends and the document is complete
  QString error;           // fired as the navigation error when the load ends, e.g. "404"
  bool never = false;      // the load never ends
  int busyMs = 0;          // the network stays busy this long after the load; -1 for ever
  QString failure;         // what Failure() says once the load has ended
  QString drawFailure;     // what Failure() says once the page has been drawn
  bool drawHangs = false;  // Draw never answers
  TRGB colour{255, 255, 255};
  TRGB lateColour{0, 0, 0};  // shown once the network is quiet, when busyMs > 0
  int contentHeight = 0;   // document.body.scrollHeight; 0: not given
  TPageFacts facts;        // what Facts() tells once the load has ended
};

// The shared state of a run's scripted pages: what they load, and what was asked of them.
struct AsyncPageWorld {
  QMap<QString, AsyncPageScript> scripts;  // by URL; unlisted URLs load white at once
  QStringList navigations;                  // every URL navigated to, in order
  QStringList agents;                       // the user agent of each navigation
  QStringList evaluations;                  // every script run, in order
  // What a script is answered, by its text; each answer is taken once, the last one stays.
  QMap<QString, QVariantList> answers;
  int loading = 0;                          // navigations under way now
  int mostLoading = 0;                      // the most seen at once
  int pagesMade = 0;
  std::function<void(const QString& url)> onNavigate;  // as a navigation starts
  std::function<void(const QString& url)> onLoaded;    // after a load ends
  std::function<void(const QString& script)> onEvaluate;
};

// A page without an engine: answers come from the event loop a moment after they were asked.
class ScriptedAsyncPage final : public IAsyncPage {
 public:
  explicit ScriptedAsyncPage(AsyncPageWorld& world) : world_(world) { ++world_.pagesMade; }
  ~ScriptedAsyncPage() override { EndLoading(); }

  void Navigate(const TNavigateRequest& request) override {
    EndLoading();
    ++generation_;
    url_ = request.Url;
    script_ = world_.scripts.value(url_);
    state_ = 1;
    failure_.clear();
    loaded_ = false;
    world_.navigations << url_;
    world_.agents << request.UserAgent;
    world_.mostLoading = std::max(world_.mostLoading, ++world_.loading);
    loadingNow_ = true;
    if (world_.onNavigate) world_.onNavigate(url_);
    if (script_.never) return;
    Later(script_.loadMs, [this] {
      EndLoading();
      state_ = 4;
      loaded_ = true;
      loadClock_.start();
      shownUrl_ = url_;
      shownColour_ = script_.colour;
      failure_ = script_.failure;
      if (!script_.error.isEmpty() && OnNavigateError) OnNavigateError(script_.error);
      if (OnLoadFinished) OnLoadFinished(script_.error.isEmpty());
      if (world_.onLoaded) world_.onLoaded(url_);
    });
  }
  void Resize(QSize viewport) override { size_ = viewport; }
  QSize Size() const override { return size_; }
  void SetScaleFactor(double factor) override { scaleFactor_ = factor; }
  void ReadReadyState(TReadyStateHandler done) override {
    Later(0, [this, done] { done(state_); });
  }
  void Evaluate(const QString& script, TValueHandler done) override {
    world_.evaluations << script;
    if (world_.onEvaluate) world_.onEvaluate(script);
    Later(0, [this, script, done] {
      if (world_.answers.contains(script)) {
        QVariantList& queue = world_.answers[script];
        done(queue.size() > 1 ? queue.takeFirst() : queue.value(0), true);
      } else if (script.contains("scrollHeight") && script.startsWith("document.body.scrollHeight")) {
        done(script_.contentHeight, script_.contentHeight > 0);
      } else if (script.contains("fonts")) {
        done(QStringLiteral("loaded"), true);
      } else if (script.contains("__vistrelScrolled === true")) {
        done(true, true);
      } else {
        done(0, true);
      }
    });
  }
  void Draw(TDrawHandler done) override {
    if (script_.drawHangs) return;
    Later(0, [this, done] {
      if (state_ == 0) {
        done(TBitmap(), false);
        return;
      }
      const QSize drawn = ScaledSize(size_, scaleFactor_);
      TBitmap picture(drawn.width(), drawn.height());
      const TRGB colour = NetworkQuietMs() >= 0 && script_.busyMs > 0 ? script_.lateColour
                                                                      : shownColour_;
      for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) picture.Pixel(x, y) = colour;
      if (!script_.drawFailure.isEmpty()) failure_ = script_.drawFailure;
      done(std::move(picture), true);
    });
  }
  qint64 NetworkQuietMs() const override {
    if (!loaded_ || script_.busyMs < 0) return -1;
    const qint64 quietFor = loadClock_.elapsed() - script_.busyMs;
    return quietFor >= 0 ? quietFor : -1;
  }
  void StopLoading() override {}
  QString Url() const override { return shownUrl_; }
  QString Failure() const override { return failure_; }
  TPageFacts Facts() const override { return loaded_ ? script_.facts : TPageFacts(); }

 private:
  template <typename F>
  void Later(int milliseconds, F action) {
    QTimer::singleShot(milliseconds, &context_, [this, generation = generation_, action] {
      if (generation == generation_) action();
    });
  }
  void EndLoading() {
    if (loadingNow_) --world_.loading;
    loadingNow_ = false;
  }

  AsyncPageWorld& world_;
  QObject context_;  // answers die with the page
  quint64 generation_ = 0;
  QString url_;
  AsyncPageScript script_;
  // As in a browser, the document before stays shown until a load ends.
  QString shownUrl_;
  TRGB shownColour_{255, 255, 255};
  int state_ = 0;
  bool loaded_ = false;
  bool loadingNow_ = false;
  QElapsedTimer loadClock_;
  QSize size_{1200, 800};
  double scaleFactor_ = 1;
  QString failure_;
};

class ScriptedPageFactory final : public IPageFactory {
 public:
  explicit ScriptedPageFactory(AsyncPageWorld& world) : world_(world) {}
  std::unique_ptr<IAsyncPage> NewPage() override {
    return std::make_unique<ScriptedAsyncPage>(world_);
  }

 private:
  AsyncPageWorld& world_;
};

}  // namespace vistrel::testing
