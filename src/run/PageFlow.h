#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/Bitmap.h"
#include "page/AsyncPage.h"
#include "page/LoadStep.h"
#include "page/WaitRules.h"
#include "run/Preparation.h"

namespace vistrel {

// What one page is asked to do: load, settle and be drawn.
struct TPageJob {
  TNavigateRequest Request;  // its TimeoutMs bounds the wait for the page
  QSize Viewport{1200, 800};
  bool Quick = false;     // observe readiness instead of the fixed pauses
  quint32 QuietMs = 500;  // quick: how long the network must have been idle
  quint32 DelayMs = 0;    // the user's extra wait after a completed load
  bool PreScroll = false;  // quick, with AutoHeight: scroll through the page once first
  // Applied only to a page that loaded; a failed page is drawn as it stands.
  bool RemoveScrollbars = false;
  bool AutoWidth = false;
  bool AutoHeight = false;
  // Answers the box of the element drawn alone, in the viewport; empty: the whole viewport.
  QString ElementBox;
  // Drawn at this many device pixels per CSS pixel, and shrunk back to the viewport's size.
  double ScaleFactor = 1;
  // Done to a page that loaded, in order, before it is fitted and drawn, within what the wait
  // left of the time-out; one that must finish and does not makes the outcome a time-out.
  TPreparations Preparations;
  // The most pixels a page grown to its content is drawn at; a longer page is cut.
  qint64 MaxGrownPixels = TBitmap::kMaxPixels;
  // Lets the page be drawn at a size once the run's memory allows it: calls go then, perhaps
  // later (unset: at once). Asked at the start for the viewport and again for a grown page.
  std::function<void(QSize size, std::function<void()> go)> Admit;
};

// What came of a job.
struct TPageShot {
  TLoadOutcome Outcome;
  QString Failure;   // why the page became unusable on the way, empty when it did not
  QString FinalUrl;  // after redirects
  bool Loaded = false;     // Outcome is Completed and the page has no failure
  quint32 LoadMs = 0;      // from the start to the end of the wait for the page
  TBitmap Picture;         // the page as drawn; a single white pixel when there was none
  QVariantMap Prepared;    // each preparation's answer, by its name
  bool WideCrop = false;   // the scroll bars were hidden and the body is its content's height
  TPageFacts Facts;        // what the engine learnt of the page, with its title

  // Ended by its time-out, or given up as not responding: a starved machine shows in these.
  bool RanOutOfTime() const;
};

// One page's way from its URL to its picture, as a chain of events: timers and the page's
// answers move it on, so any number of flows run side by side without a wait inside another.
//
// Fixed mode keeps the loader's pauses: half a second, a blank page, a second, the page until
// its ready state is complete twice (or at least loaded five seconds into the wait), a second,
// the user's delay. Quick mode goes on as soon as the load has ended, the document is complete,
// its fonts are ready and the network has been quiet for QuietMs; a page that keeps the network
// busy is taken as it stands once the time-out is spent, and a failed load ends at once. In
// either mode a page still loading at its time-out is stopped, so that it is drawn at once. A page
// that has not been drawn within its waits and a small margin is given up as not responding.
class TPageFlow : public QObject {
 public:
  using TDoneHandler = std::function<void(TPageShot shot)>;

  explicit TPageFlow(IAsyncPage& page);
  ~TPageFlow() override;

  // Starts job; done is called once, later, from the event loop.
  void Start(const TPageJob& job, TDoneHandler done);
  // Drops the job under way; its done is never called.
  void Abandon();
  bool Busy() const { return static_cast<bool>(done_); }
  // Once the wait for the page of the job under way is over: whether it loaded; none before.
  std::optional<bool> LoadEnded() const;

  // Every step of a job's load as it happens: its start, the end of the wait, the user's delay.
  std::function<void(const TLoadStep& step)> OnStep;

 private:
  using TStep = void (TPageFlow::*)();

  // Runs step after milliseconds, unless the job is dropped meanwhile.
  void After(quint32 milliseconds, TStep step);
  // Wraps an answer of the page so that it is ignored once its job is over.
  template <typename Handler>
  auto Guard(Handler handler);

  void Navigate(const QString& url);
  void OnNavigateError(const QString& statusCode);
  qint64 WaitedMs() const { return waitClock_.elapsed(); }

  // Fixed mode.
  void StartFixed();
  void OpenBlankPage();
  void CheckBlankPage();
  void BlankPageSettled();
  void OpenPage();
  void CheckFixedPage();
  // Ends the wait for the page; the fixed pauses follow when they apply.
  void EndWait(TLoadOutcome outcome);

  // Quick mode.
  void StartQuick();
  void CheckQuickBlankPage();
  void OpenQuickPage();
  void CheckQuickPage();
  void CheckFonts();
  // Ends the wait at the time-out: a page that has loaded is taken as it stands.
  void EndQuickWaitAtTimeout();

  void Delay();
  void EndDelay();
  void Loaded();
  void ReadTitle();
  // The page's facts as they stand at the end, with the title read before.
  void TakeFacts();
  void Report(TLoadStepKind kind);
  void Prepare();
  void Prepared(TPrepared prepared);
  void AfterPreparation();
  void PreScroll();
  void CheckPreScroll();
  void FitWidth();
  void FitHeight();
  // Resizes the page to size once admitted, then goes on with next.
  void Grow(QSize size, TStep next);
  // Goes on with go once a page of size is admitted; the wait is no fault of the page's.
  void Admit(QSize size, std::function<void()> go);
  // How long the entry may take in all before it is given up.
  qint64 EntryBudgetMs() const;
  bool PreScrolls() const;
  void HideScrollbars();
  void CheckScrollbars();
  void FindElement();
  void Draw();
  void Finish();
  void GiveUp();
  void ReleaseSize();

  IAsyncPage& page_;
  TPageJob job_;
  TDoneHandler done_;
  TPageShot shot_;
  TPreparer preparer_;
  qint64 waitedMs_ = 0;  // how long the wait for the page took
  quint64 generation_ = 0;  // moves on with every job, so late answers of an old one are dropped
  QTimer timer_;
  QTimer watchdog_;  // a page that stops answering altogether
  TStep next_ = nullptr;
  QElapsedTimer jobClock_;
  QElapsedTimer waitClock_;
  QElapsedTimer scrollClock_;
  quint32 waitTimeoutMs_ = 0;
  TFixedWait fixedWait_;
  bool waitEnded_ = false;
  bool loadEnded_ = false;
  bool navigateFailed_ = false;
  QString navigateError_;
  bool wideCrop_ = false;
  QRect element_;  // the part of the viewport drawn; empty: all of it
};

}  // namespace vistrel
