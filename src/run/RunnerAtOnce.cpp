// Runs of several pages at once, or in the quick mode: each page is a flow of events, the
// pictures are shaped, encoded and written on worker threads, and each result is published as
// soon as its entry is done, so that no slow entry holds back the ones that finished.
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "capture/PageCapture.h"
#include "run/PageFlow.h"
#include "run/Runner.h"

namespace vistrel {

namespace {

// A page serves this many entries before a fresh one takes its place, so what a renderer
// gathers over a long run is given back.
constexpr int kJobsPerPage = 50;
constexpr int kStopCheckMs = 100;

}  // namespace

class TRunner::TAtOnce : public QObject {
 public:
  TAtOnce(TRunner& runner, IPageFactory& factory);
  // Returns once every entry is done or Stop came and the entries in flight are over; an error
  // of the output folder reaches the caller.
  void Run();

 private:
  struct TLane {
    std::unique_ptr<IAsyncPage> page;
    std::unique_ptr<TPageFlow> flow;
    int jobs = 0;
    qsizetype index = -1;  // the entry under way, -1 when the lane is free
    TEntryTarget target;
    TEntryResult result;
    quint32 startTick = 0;
    bool allowed = true;
  };
  struct TWritten {
    QString fault;           // the entry's own reason it could not be written
    std::exception_ptr end;  // an error of the output folder
    bool wrote = false;      // false: left to a later entry with the same file
  };
  // Whose turn it is to write one file.
  struct TFileTurn {
    struct TWrite {
      std::function<void()> start;  // writes the picture
      std::function<void()> skip;   // ends the entry without writing: a later one will
    };
    qsizetype newest = -1;  // the latest entry in the list that has written or will write it
    bool busy = false;
    TWrite waiting;
  };
  void TakeTurn(TFileTurn& turn, qsizetype index, TFileTurn::TWrite write);
  void EndTurn(const QString& path);

  bool Stopping() const { return runner_.FBreak || fatal_; }
  bool Starting() const { return !Stopping() && !runner_.stopAfterInFlight_; }
  void NewPage(TLane& lane);
  void Fill();
  bool StartNext(TLane& lane);
  void StartLoad(TLane& lane);
  void OnShot(TLane& lane, TPageShot shot);
  void Write(qsizetype index, const QString& name, TEntryResult result, TPageShot shot,
             quint32 startTick, quint32 loadedTick);
  void OnWritten(const QString& path, TEntryResult result, quint32 startTick, quint32 loadedTick,
                 const TWritten& written);
  void Complete(const TEntryResult& result);
  void AbandonLanes();
  void QuitWhenIdle();

  TRunner& runner_;
  IPageFactory& factory_;
  const TRunOptions& options_;
  std::vector<TLane> lanes_;
  std::map<QString, TFileTurn> files_;
  qsizetype next_ = 0;  // the next entry to look at
  int writing_ = 0;
  quint32 lastDoneTick_ = 0;
  std::exception_ptr fatal_;
  QTimer stopCheck_;
  QEventLoop loop_;
};

bool RunsAtOnce(const TRunOptions& options) {
  return options.PagesAtOnce > 1 || options.WaitMode == TWaitMode::Quick;
}

bool TRunner::RunsAtOnce() const { return pageFactory_ && vistrel::RunsAtOnce(options_); }

void TRunner::RunAtOnce() {
  pageFactory_->SetPageMemoryLimit(options_.PageMemoryLimit);
  pageFactory_->AllowInternalAddresses(options_.AllowInternal);
  TAtOnce(*this, *pageFactory_).Run();
}

TRunner::TAtOnce::TAtOnce(TRunner& runner, IPageFactory& factory)
    : runner_(runner), factory_(factory), options_(runner.options_) {
  lanes_.resize(static_cast<std::size_t>(std::clamp(options_.PagesAtOnce, 1, 16)));
  connect(&stopCheck_, &QTimer::timeout, this, [this] {
    if (Stopping()) AbandonLanes();
    QuitWhenIdle();
  });
}

void TRunner::TAtOnce::Run() {
  lastDoneTick_ = runner_.tick_();
  for (TLane& lane : lanes_) NewPage(lane);
  stopCheck_.start(kStopCheckMs);
  // Started from the loop, so that nothing is under way when Run returns early.
  QTimer::singleShot(0, this, [this] { Fill(); });
  loop_.exec();
  stopCheck_.stop();
  if (fatal_) std::rethrow_exception(fatal_);
}

void TRunner::TAtOnce::NewPage(TLane& lane) {
  lane.flow.reset();
  lane.page = factory_.NewPage();
  lane.flow = std::make_unique<TPageFlow>(*lane.page);
  lane.jobs = 0;
}

void TRunner::TAtOnce::Fill() {
  for (TLane& lane : lanes_) {
    if (lane.index < 0 && !StartNext(lane)) break;
  }
  QuitWhenIdle();
}

// Takes the next entry of the list that is to be loaded; false when there is none.
bool TRunner::TAtOnce::StartNext(TLane& lane) {
  const qsizetype count = runner_.entries_.size();
  while (Starting() && next_ < count) {
    const qsizetype index = next_++;
    const QString& entry = runner_.entries_.at(index).Text;
    const TEntryTarget target = entry.isEmpty() ? TEntryTarget() : TargetOf(entry, options_);
    if (target.Host.isEmpty()) continue;
    runner_.line_ = static_cast<int>(index + 1);
    for (IRunObserver* observer : runner_.observers_) observer->EntryStarted(runner_.Stats(), entry);

    lane.result = TEntryResult();
    lane.result.Line = runner_.entries_.at(index).Line;
    lane.result.Entry = entry;
    lane.result.Url = target.Url;
    lane.startTick = runner_.tick_();
    const QString goodPath = runner_.SubfolderPath("Good", target.Name);
    if (options_.SkipExisting && QFileInfo(goodPath).isFile()) {
      ++runner_.FSkipped;
      lane.result.Outcome = TEntryOutcome::Skipped;
      lane.result.Reason = QStringLiteral("Exists.");
      lane.result.File = goodPath;
      runner_.Stamp(lane.result, lane.startTick);
      Complete(lane.result);
      continue;
    }
    lane.index = index;
    lane.target = target;
    lane.allowed = IsSchemeAllowed(target.Url, options_.AllowLocalFiles);
    if (lane.jobs >= kJobsPerPage) NewPage(lane);
    StartLoad(lane);
    return true;
  }
  return false;
}

void TRunner::TAtOnce::StartLoad(TLane& lane) {
  ++lane.jobs;
  ++lane.result.Attempt;
  TPageJob job;
  // A refused entry shows a blank page, never its neighbour's, in its Failed thumbnail.
  job.Request = {lane.allowed ? lane.target.Url : QStringLiteral("about:blank"),
                 runner_.loader_.NextUserAgent(options_.UserAgents),
                 WaitMilliseconds(options_.LoadTimeout)};
  job.Viewport = {options_.PageWidth, options_.PageHeight};
  job.Quick = options_.WaitMode == TWaitMode::Quick;
  job.QuietMs = static_cast<quint32>(std::max(options_.QuietMs, 0));
  job.DelayMs = WaitMilliseconds(options_.LoadDelay);
  job.PreScroll = options_.PreScroll;
  job.RemoveScrollbars = options_.RemoveScrollbars;
  job.AutoWidth = options_.AutoWidth;
  job.AutoHeight = options_.AutoHeight;
  // Taken up from the event loop: the page that answered may be replaced on the way.
  lane.flow->Start(job, [this, &lane](TPageShot shot) {
    auto taken = std::make_shared<TPageShot>(std::move(shot));
    QMetaObject::invokeMethod(
        this, [this, &lane, taken] { OnShot(lane, std::move(*taken)); }, Qt::QueuedConnection);
  });
}

void TRunner::TAtOnce::OnShot(TLane& lane, TPageShot shot) {
  TEntryResult& result = lane.result;
  result.Reason = shot.Failure.isEmpty() ? OutcomeReason(shot.Outcome) : shot.Failure;
  result.HttpStatus = HttpStatusOf(shot.Outcome);
  result.FinalUrl = shot.FinalUrl;
  if (!shot.Failure.isEmpty()) NewPage(lane);
  if (lane.allowed && !shot.Loaded && result.Attempt <= options_.Retries && Starting()) {
    StartLoad(lane);
    return;
  }
  if (!lane.allowed) {
    shot.Loaded = false;
    result.Reason = QString::fromUtf16(kSchemeNotAllowed);
    result.FinalUrl.clear();
  }
  const quint32 loadedTick = runner_.tick_();
  result.LoadMs = loadedTick - lane.startTick;
  const qsizetype index = std::exchange(lane.index, -1);
  Write(index, lane.target.Name, std::move(result), std::move(shot), lane.startTick, loadedTick);
  if (!StartNext(lane)) QuitWhenIdle();
}

// Shapes, encodes and writes the picture on a worker thread; only the picture and copies of the
// settings travel there.
void TRunner::TAtOnce::Write(qsizetype index, const QString& name, TEntryResult result,
                             TPageShot shot, quint32 startTick, quint32 loadedTick) {
  const bool good = shot.Loaded;
  const QString path = runner_.SubfolderPath(good ? "Good" : "Failed", name);
  const QString failedPath = runner_.SubfolderPath("Failed", name);
  // A failed page is captured as it stands: no trimming for a size it never got.
  const TThumbnailShape shape{shot.WideCrop,     good && options_.AutoHeight, good && options_.AutoWidth,
                              options_.FitMode,  options_.Percent,           options_.MaxWidth,
                              options_.MaxHeight};
  const int subfolderError = runner_.SubfolderError(good);
  const bool removeStaleFailed = good && options_.SkipExisting;
  result.Outcome = good ? TEntryOutcome::Good : TEntryOutcome::Failed;
  result.File = path;
  ++writing_;
  const auto done = [this, path, startTick, loadedTick](TEntryResult result, TWritten written) {
    QMetaObject::invokeMethod(
        this,
        [this, path, result = std::move(result), startTick, loadedTick, written]() mutable {
          OnWritten(path, std::move(result), startTick, loadedTick, written);
        },
        Qt::QueuedConnection);
  };
  TFileTurn::TWrite write;
  write.skip = [done, result] { done(result, {}); };
  write.start = [result = std::move(result), picture = std::move(shot.Picture), shape,
                 subfolderError, removeStaleFailed, path, failedPath, done,
                 options = options_]() mutable {
    QThreadPool::globalInstance()->start([result = std::move(result),
                                          picture = std::move(picture), shape, subfolderError,
                                          removeStaleFailed, path, failedPath, done,
                                          options = std::move(options)]() mutable {
      TWritten written;
      written.wrote = true;
      try {
        ShapeThumbnail(picture, shape, options.Watermark.get(), options.WatermarkSettings);
        const std::unique_ptr<TThumbnailImage> encoder = MakeThumbnailEncoder(options);
        encoder->Assign(picture);
        written.fault = WriteEntryFile(*encoder, path, subfolderError);
        // Resuming: a page that failed last time and loads now leaves only its good thumbnail.
        if (written.fault.isEmpty() && removeStaleFailed) QFile::remove(failedPath);
      } catch (...) {
        written.end = std::current_exception();
      }
      done(std::move(result), written);
    });
  };
  TakeTurn(files_[path], index, std::move(write));
}

// Entries that share a file name write it one after another, and a picture of an earlier entry
// never replaces that of a later one: the file holds the last of them in the list, as when the
// pages are taken one at a time.
void TRunner::TAtOnce::TakeTurn(TFileTurn& turn, qsizetype index, TFileTurn::TWrite write) {
  if (index < turn.newest) {
    write.skip();
    return;
  }
  turn.newest = index;
  if (!turn.busy) {
    turn.busy = true;
    write.start();
    return;
  }
  if (turn.waiting.skip) turn.waiting.skip();
  turn.waiting = std::move(write);
}

void TRunner::TAtOnce::EndTurn(const QString& path) {
  TFileTurn& turn = files_[path];
  turn.busy = false;
  if (!turn.waiting.start) return;
  turn.busy = true;
  std::exchange(turn.waiting, {}).start();
}

void TRunner::TAtOnce::OnWritten(const QString& path, TEntryResult result, quint32 startTick,
                                 quint32 loadedTick, const TWritten& written) {
  --writing_;
  if (written.wrote) EndTurn(path);
  if (written.end) {
    if (!fatal_) fatal_ = written.end;
    QuitWhenIdle();
    return;
  }
  if (!written.fault.isEmpty()) {
    result.Outcome = TEntryOutcome::Failed;
    result.Reason = written.fault;
    result.File.clear();
  }
  ++runner_.FProcessed;
  ++(result.Outcome == TEntryOutcome::Good ? runner_.FGood : runner_.FFailed);
  result.CaptureMs = runner_.tick_() - loadedTick;
  runner_.Stamp(result, startTick);
  // Several entries are under way at once: the time left follows the pace at which they end.
  const quint32 now = runner_.tick_();
  runner_.eta_.EntryDone(now - std::exchange(lastDoneTick_, now));
  Complete(result);
  QuitWhenIdle();
}

// A report that cannot be written ends the run like a thumbnail that cannot: the error reaches
// the caller of Run, never the event loop.
void TRunner::TAtOnce::Complete(const TEntryResult& result) {
  try {
    runner_.Publish(result);
  } catch (...) {
    if (!fatal_) fatal_ = std::current_exception();
  }
  runner_.UpdateStats();
}

// Stop: no new entry starts, the loads under way are dropped and reported as stopped, and the
// pictures already on their way to a file are written.
void TRunner::TAtOnce::AbandonLanes() {
  for (TLane& lane : lanes_) {
    if (lane.index < 0) continue;
    lane.flow->Abandon();
    lane.result.Outcome = TEntryOutcome::Stopped;
    lane.result.Reason = QStringLiteral("Stopped.");
    runner_.Stamp(lane.result, lane.startTick);
    lane.index = -1;
    Complete(lane.result);
  }
}

void TRunner::TAtOnce::QuitWhenIdle() {
  if (fatal_) AbandonLanes();
  const bool lanesFree =
      std::all_of(lanes_.begin(), lanes_.end(), [](const TLane& lane) { return lane.index < 0; });
  if (lanesFree && writing_ == 0) loop_.quit();
}

}  // namespace vistrel
