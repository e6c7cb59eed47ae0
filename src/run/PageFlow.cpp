#include "run/PageFlow.h"

#include <QPointer>
#include <algorithm>
#include <climits>
#include <utility>

#include "capture/PageCapture.h"
#include "imaging/Shrink.h"

namespace vistrel {

namespace {

constexpr quint32 kQuickCheckMs = 50;
// The blank page is only a navigation inside the renderer: it is looked at this often.
constexpr quint32 kBlankCheckMs = 5;
constexpr quint32 kScrollbarSettleMs = 1000;
// The fixed mode's pauses before the blank page, after it and after the page.
constexpr quint32 kBeforeBlankMs = 500;
constexpr quint32 kAfterBlankMs = 1000;
constexpr quint32 kAfterPageMs = 1000;
constexpr qint64 kFixedPausesMs =
    kBeforeBlankMs + kBlankPageTimeoutMs + kAfterBlankMs + kAfterPageMs + kScrollbarSettleMs;
// Scrolling through a page for its lazy images, and waiting for them, takes at most this long.
constexpr qint64 kPreScrollBudgetMs = 10000;
// An entry ends within its own waits (time-out, delay, pauses, scrolling through) and this much
// more: room for a script's answer limit and the draw. A page that still has not answered by
// then is given up, so that no hostile page stretches its entry beyond it.
constexpr qint64 kMarginMs = 6000;

// One screen at a time, with time between for the page to notice and start its requests; back
// at the top at the end. Very long pages are scrolled through their first 100 screens.
const QString kPreScrollScript = QStringLiteral(
    "(function () {"
    " window.__vistrelScrolled = false;"
    " var y = 0, step = Math.max(innerHeight, 100), screens = 0;"
    " function next() {"
    "  var end = document.documentElement.scrollHeight;"
    "  if (y >= end || screens++ >= 100) {"
    "   window.scrollTo({left: 0, top: 0, behavior: 'instant'});"
    "   window.__vistrelScrolled = true; return;"
    "  }"
    "  window.scrollTo({left: 0, top: y, behavior: 'instant'}); y += step;"
    "  setTimeout(next, 100);"
    " }"
    " next(); return 0;"
    "})()");

TBitmap WhitePixel() { return WhiteBitmap(1, 1); }

// A picture drawn at a scale, box-filtered down to the viewport it shows.
TBitmap InCssPixels(TBitmap picture, QSize viewport) {
  if (picture.Width() <= viewport.width() && picture.Height() <= viewport.height()) return picture;
  TBitmap shrunk(viewport.width(), viewport.height());
  ShrinkBitmap(picture, shrunk);
  return shrunk;
}

}  // namespace

TPageFlow::TPageFlow(IAsyncPage& page) : page_(page), preparer_(page) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (const TStep step = std::exchange(next_, nullptr)) (this->*step)();
  });
  watchdog_.setSingleShot(true);
  connect(&watchdog_, &QTimer::timeout, this, [this] { GiveUp(); });
  page_.OnNavigateError = [this](const QString& statusCode) { OnNavigateError(statusCode); };
  page_.OnLoadFinished = [this](bool) { loadEnded_ = true; };
}

TPageFlow::~TPageFlow() {
  page_.OnNavigateError = nullptr;
  page_.OnLoadFinished = nullptr;
}

template <typename Handler>
auto TPageFlow::Guard(Handler handler) {
  return [self = QPointer<TPageFlow>(this), generation = generation_,
          handler = std::move(handler)](auto&&... args) {
    if (self && self->generation_ == generation && self->done_) handler(args...);
  };
}

void TPageFlow::Start(const TPageJob& job, TDoneHandler done) {
  ++generation_;
  job_ = job;
  done_ = std::move(done);
  shot_ = TPageShot();
  wideCrop_ = false;
  waitEnded_ = false;
  Admit(job_.Viewport, [this] {
    jobClock_.start();
    page_.Resize(job_.Viewport);
    page_.SetScaleFactor(job_.ScaleFactor);
    watchdog_.start(static_cast<int>(std::min<qint64>(EntryBudgetMs(), INT_MAX)));
    Report(TLoadStepKind::Loading);
    if (job_.Quick) {
      StartQuick();
    } else {
      StartFixed();
    }
  });
}

void TPageFlow::Admit(QSize size, std::function<void()> go) {
  if (!job_.Admit) {
    go();
    return;
  }
  // The time the page has left does not run while it waits.
  const int leftMs = watchdog_.isActive() ? watchdog_.remainingTime() : -1;
  watchdog_.stop();
  // The picture has the page's device pixels.
  job_.Admit(ScaledSize(size, job_.ScaleFactor), Guard([this, leftMs, go = std::move(go)] {
               if (leftMs >= 0) watchdog_.start(leftMs);
               go();
             }));
}

qint64 TPageFlow::EntryBudgetMs() const {
  qint64 budget = qint64{job_.Request.TimeoutMs} + job_.DelayMs + kMarginMs;
  if (!job_.Quick) {
    budget += kFixedPausesMs;
  } else if (!page_.BlankUntilCommitted()) {
    budget += kBlankPageTimeoutMs;
  }
  if (PreScrolls()) budget += kPreScrollBudgetMs;
  return budget;
}

bool TPageFlow::PreScrolls() const { return job_.Quick && job_.PreScroll && job_.AutoHeight; }

void TPageFlow::Grow(QSize size, TStep next) {
  if (size == page_.Size()) {
    (this->*next)();
    return;
  }
  Admit(size, [this, size, next] {
    page_.Resize(size);
    (this->*next)();
  });
}

std::optional<bool> TPageFlow::LoadEnded() const {
  if (!done_ || !waitEnded_) return std::nullopt;
  return shot_.Outcome.Ok() && page_.Failure().isEmpty();
}

void TPageFlow::Report(TLoadStepKind kind) {
  if (!OnStep) return;
  OnStep({kind, job_.Request.Url, shot_.Outcome, job_.DelayMs / 1000});
}

void TPageFlow::Abandon() {
  ++generation_;
  done_ = nullptr;
  next_ = nullptr;
  timer_.stop();
  watchdog_.stop();
  preparer_.Abandon();
}

void TPageFlow::After(quint32 milliseconds, TStep step) {
  next_ = step;
  timer_.start(static_cast<int>(milliseconds));
}

void TPageFlow::Navigate(const QString& url) {
  fixedWait_.Reset();
  loadEnded_ = false;
  navigateFailed_ = false;
  navigateError_.clear();
  waitClock_.start();
  TNavigateRequest request = job_.Request;
  request.Url = url;
  page_.Navigate(request);
}

void TPageFlow::OnNavigateError(const QString& statusCode) {
  navigateFailed_ = true;
  navigateError_ = statusCode;
}

void TPageFlow::StartFixed() { After(kBeforeBlankMs, &TPageFlow::OpenBlankPage); }

void TPageFlow::OpenBlankPage() {
  Navigate(QStringLiteral("about:blank"));
  waitTimeoutMs_ = kBlankPageTimeoutMs;
  CheckBlankPage();
}

void TPageFlow::CheckBlankPage() {
  page_.ReadReadyState(Guard([this](int state) {
    if (fixedWait_.Settled(state, WaitedMs())) {
      BlankPageSettled();
    } else if (WaitedMs() >= waitTimeoutMs_) {
      OpenPage();
    } else {
      After(kCheckStatePeriodMs, &TPageFlow::CheckBlankPage);
    }
  }));
}

void TPageFlow::BlankPageSettled() {
  // Only for looks: the blank page shows no scroll bars.
  page_.Evaluate(
      QStringLiteral("document.body.scroll = 'no'; 0"),
      Guard([this](const QVariant&, bool) { After(kAfterBlankMs, &TPageFlow::OpenPage); }));
}

void TPageFlow::OpenPage() {
  Navigate(job_.Request.Url);
  waitTimeoutMs_ = job_.Request.TimeoutMs;
  CheckFixedPage();
}

void TPageFlow::CheckFixedPage() {
  page_.ReadReadyState(Guard([this](int state) {
    if (fixedWait_.Settled(state, WaitedMs())) {
      EndWait(navigateFailed_ ? TLoadOutcome{TLoadResult::NavigateError, navigateError_}
                              : TLoadOutcome{});
    } else if (WaitedMs() >= waitTimeoutMs_) {
      page_.StopLoading();
      EndWait({TLoadResult::Timeout, QString()});
    } else {
      After(kCheckStatePeriodMs, &TPageFlow::CheckFixedPage);
    }
  }));
}

void TPageFlow::EndWait(TLoadOutcome outcome) {
  shot_.Outcome = std::move(outcome);
  waitEnded_ = true;
  waitedMs_ = WaitedMs();
  Report(TLoadStepKind::Finished);
  if (job_.Quick) {
    Delay();
  } else {
    After(kAfterPageMs, &TPageFlow::Delay);
  }
}

// Through a blank page, so that a page that never answers is drawn blank, not as the page
// before it, and its final address is not that page's either.
void TPageFlow::StartQuick() {
  if (page_.BlankUntilCommitted()) {
    OpenQuickPage();
    return;
  }
  Navigate(QStringLiteral("about:blank"));
  After(kBlankCheckMs, &TPageFlow::CheckQuickBlankPage);
}

void TPageFlow::CheckQuickBlankPage() {
  if (loadEnded_ || navigateFailed_ || WaitedMs() >= kBlankPageTimeoutMs) {
    OpenQuickPage();
  } else {
    After(kBlankCheckMs, &TPageFlow::CheckQuickBlankPage);
  }
}

void TPageFlow::OpenQuickPage() {
  Navigate(job_.Request.Url);
  waitTimeoutMs_ = job_.Request.TimeoutMs;
  After(kQuickCheckMs, &TPageFlow::CheckQuickPage);
}

void TPageFlow::CheckQuickPage() {
  const bool pageFailed = !page_.Failure().isEmpty();
  if (navigateFailed_ && (loadEnded_ || pageFailed)) {
    EndWait({TLoadResult::NavigateError, navigateError_});
  } else if (pageFailed) {
    EndWait({});  // filed under the page's failure once the wait is over
  } else if (WaitedMs() >= waitTimeoutMs_) {
    EndQuickWaitAtTimeout();
  } else if (!loadEnded_) {
    After(kQuickCheckMs, &TPageFlow::CheckQuickPage);
  } else {
    page_.ReadReadyState(Guard([this](int state) {
      if (state == kReadyComplete) {
        CheckFonts();
      } else {
        After(kQuickCheckMs, &TPageFlow::CheckQuickPage);
      }
    }));
  }
}

void TPageFlow::CheckFonts() {
  page_.Evaluate(QStringLiteral("document.fonts ? document.fonts.status : 'loaded'"),
                 Guard([this](const QVariant& status, bool ok) {
                   const bool fontsReady = !ok || status.toString() == QLatin1String("loaded");
                   const qint64 quietMs = page_.NetworkQuietMs();
                   if (fontsReady && quietMs >= job_.QuietMs) {
                     EndWait({});
                   } else if (fontsReady && quietMs >= 0) {
                     // Quiet already: looked at again when the quiet time is up.
                     const qint64 untilQuiet = job_.QuietMs - quietMs;
                     const qint64 untilTimeout = std::max<qint64>(waitTimeoutMs_ - WaitedMs(), 1);
                     After(static_cast<quint32>(std::min(untilQuiet, untilTimeout)),
                           &TPageFlow::CheckQuickPage);
                   } else {
                     After(kQuickCheckMs, &TPageFlow::CheckQuickPage);
                   }
                 }));
}

void TPageFlow::EndQuickWaitAtTimeout() {
  if (navigateFailed_) {
    EndWait({TLoadResult::NavigateError, navigateError_});
    return;
  }
  page_.ReadReadyState(Guard([this](int state) {
    const bool loaded = loadEnded_ || state >= kReadyLoaded;
    page_.StopLoading();  // told apart from a page that loaded: the state is read first
    EndWait(loaded ? TLoadOutcome{} : TLoadOutcome{TLoadResult::Timeout, QString()});
  }));
}

void TPageFlow::Delay() {
  if (shot_.Outcome.Ok() && job_.DelayMs > 0) {
    Report(TLoadStepKind::Delaying);
    After(job_.DelayMs, &TPageFlow::EndDelay);
  } else {
    Loaded();
  }
}

void TPageFlow::EndDelay() {
  Report(TLoadStepKind::DelayEnded);
  Loaded();
}

void TPageFlow::Loaded() {
  shot_.LoadMs = static_cast<quint32>(jobClock_.elapsed());
  // Also when it ended the load: the reason then does not hang on which came first.
  shot_.Failure = page_.Failure();
  shot_.Loaded = shot_.Outcome.Ok() && shot_.Failure.isEmpty();
  shot_.FinalUrl = page_.Url();
  // Only of a document the server sent: an engine's own error page is no page of the entry.
  if (shot_.Failure.isEmpty() && (shot_.Outcome.Ok() || HttpStatusOf(shot_.Outcome) > 0)) {
    ReadTitle();
  } else {
    Prepare();
  }
}

// Also of an error page of the server: its title tells what it is.
void TPageFlow::ReadTitle() {
  page_.Evaluate(QStringLiteral("[document.title, document.contentType]"),
                 Guard([this](const QVariant& answer, bool ok) {
                   const QVariantList pair = answer.toList();
                   if (ok && pair.size() == 2) {
                     shot_.Facts.Title = pair.at(0).toString();
                     shot_.Facts.ContentType = pair.at(1).toString();
                   }
                   Prepare();
                 }));
}

void TPageFlow::Prepare() {
  if (!shot_.Loaded || job_.Preparations.isEmpty()) {
    AfterPreparation();
    return;
  }
  const qint64 budgetMs = std::max<qint64>(qint64{job_.Request.TimeoutMs} - waitedMs_, 0);
  preparer_.Start(job_.Preparations, budgetMs,
                  Guard([this](TPrepared prepared) { Prepared(std::move(prepared)); }));
}

void TPageFlow::Prepared(TPrepared prepared) {
  shot_.Prepared = std::move(prepared.Answers);
  if (!prepared.Unfinished.isEmpty()) {
    shot_.Outcome = {TLoadResult::Timeout, QString()};
    shot_.Loaded = false;
  }
  AfterPreparation();
}

void TPageFlow::AfterPreparation() {
  if (shot_.Loaded && PreScrolls()) {
    PreScroll();
  } else {
    FitWidth();
  }
}

void TPageFlow::PreScroll() {
  scrollClock_.start();
  page_.Evaluate(kPreScrollScript, Guard([this](const QVariant&, bool ok) {
                   if (ok) {
                     After(kQuickCheckMs, &TPageFlow::CheckPreScroll);
                   } else {
                     FitWidth();
                   }
                 }));
}

// Done once the page is back at the top and the requests the scrolling started are over.
void TPageFlow::CheckPreScroll() {
  page_.Evaluate(QStringLiteral("window.__vistrelScrolled === true"),
                 Guard([this](const QVariant& scrolled, bool ok) {
                   const bool done = ok && scrolled.toBool() &&
                                     page_.NetworkQuietMs() >= job_.QuietMs;
                   if (!ok || done || scrollClock_.elapsed() >= kPreScrollBudgetMs) {
                     FitWidth();
                   } else {
                     After(kQuickCheckMs, &TPageFlow::CheckPreScroll);
                   }
                 }));
}

void TPageFlow::FitWidth() {
  if (!shot_.Loaded || !job_.AutoWidth) {
    FitHeight();
    return;
  }
  page_.Evaluate(QStringLiteral("document.body.scrollWidth"),
                 Guard([this](const QVariant& content, bool ok) {
                   const QSize size = page_.Size();
                   const int side = ContentPanelSide(ok ? content.toInt() : 0, size.width(),
                                                     size.height(), job_.MaxGrownPixels);
                   Grow({side, size.height()}, &TPageFlow::FitHeight);
                 }));
}

void TPageFlow::FitHeight() {
  if (!shot_.Loaded || !job_.AutoHeight) {
    HideScrollbars();
    return;
  }
  page_.Evaluate(QStringLiteral("document.body.scrollHeight"),
                 Guard([this](const QVariant& content, bool ok) {
                   const QSize size = page_.Size();
                   const int side = ContentPanelSide(ok ? content.toInt() : 0, size.height(),
                                                     size.width(), job_.MaxGrownPixels);
                   Grow({size.width(), side}, &TPageFlow::HideScrollbars);
                 }));
}

void TPageFlow::HideScrollbars() {
  if (!shot_.Loaded || !job_.RemoveScrollbars) {
    FindElement();
    return;
  }
  page_.Evaluate(
      QStringLiteral("document.body.style.overflow = 'hidden'; document.body.scroll = 'no'; 0"),
      Guard([this](const QVariant&, bool) {
        // The quick mode's draw waits for frames of the new layout anyway.
        if (job_.Quick) {
          CheckScrollbars();
        } else {
          After(kScrollbarSettleMs, &TPageFlow::CheckScrollbars);
        }
      }));
}

// Once its scroll bars are gone, a body exactly as tall as its content gets their strip cut too.
void TPageFlow::CheckScrollbars() {
  page_.Evaluate(QStringLiteral("[document.body.clientHeight, document.body.scrollHeight]"),
                 Guard([this](const QVariant& heights, bool ok) {
                   const QVariantList pair = heights.toList();
                   wideCrop_ = ok && pair.size() == 2 && pair.at(0).toInt() == pair.at(1).toInt();
                   FindElement();
                 }));
}

void TPageFlow::FindElement() {
  element_ = QRect();
  if (!shot_.Loaded || job_.ElementBox.isEmpty()) {
    Draw();
    return;
  }
  page_.Evaluate(job_.ElementBox, Guard([this](const QVariant& answer, bool ok) {
                   const QVariantList box = answer.toList();
                   if (ok && box.size() == 4) {
                     const QRectF area(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(),
                                       box[3].toDouble());
                     element_ = area.toAlignedRect() & QRect(QPoint(0, 0), page_.Size());
                   }
                   Draw();
                 }));
}

void TPageFlow::Draw() {
  page_.Draw(Guard([this](TBitmap picture, bool ok) {
    shot_.Picture = ok ? InCssPixels(std::move(picture), page_.Size()) : WhitePixel();
    if (ok && !element_.isEmpty())
      shot_.Picture = CopyRect(shot_.Picture, {element_.left(), element_.top(),
                                               element_.right() + 1, element_.bottom() + 1});
    shot_.WideCrop = ok && wideCrop_ && element_.isEmpty();
    Finish();
  }));
}

void TPageFlow::Finish() {
  // The renderer may die or the page turn into a download while it is captured.
  if (shot_.Loaded && !page_.Failure().isEmpty()) {
    shot_.Loaded = false;
    shot_.Failure = page_.Failure();
  }
  ReleaseSize();
  watchdog_.stop();
  TakeFacts();
  TDoneHandler done = std::exchange(done_, nullptr);
  ++generation_;
  done(std::move(shot_));
}

// A page grown to its content has the engine hold frames of that size for as long as it keeps it;
// the picture is taken, so the page goes back to its first size at once.
void TPageFlow::ReleaseSize() {
  if (page_.Size() != job_.Viewport) page_.Resize(job_.Viewport);
}

void TPageFlow::TakeFacts() {
  TPageFacts facts = page_.Facts();
  facts.Title = shot_.Facts.Title;
  if (facts.ContentType.isEmpty()) facts.ContentType = shot_.Facts.ContentType;
  shot_.Facts = std::move(facts);
}

bool TPageShot::RanOutOfTime() const {
  return Outcome.Result == TLoadResult::Timeout || Failure == QStringView(kNotResponding);
}

void TPageFlow::GiveUp() {
  if (!done_) return;
  next_ = nullptr;
  timer_.stop();
  preparer_.Abandon();
  shot_.Loaded = false;
  if (shot_.Failure.isEmpty()) shot_.Failure = QString::fromUtf16(kNotResponding);
  if (shot_.LoadMs == 0) shot_.LoadMs = static_cast<quint32>(jobClock_.elapsed());
  shot_.Picture = WhitePixel();
  shot_.WideCrop = false;
  ReleaseSize();
  TakeFacts();
  TDoneHandler done = std::exchange(done_, nullptr);
  ++generation_;
  done(std::move(shot_));
}

}  // namespace vistrel
