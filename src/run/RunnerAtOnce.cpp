// A run: each page is a flow of events in a lane of its own, one lane or several; the pictures
// are shaped, encoded and written on worker threads, and results are published in the order the
// entries' loads ended, so that no slow page holds back the ones that finished.
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "capture/PageCapture.h"
#include "run/CaptureBudget.h"
#include "imaging/DifferenceHash.h"
#include "imaging/ThumbnailImage.h"
#include "run/LaneController.h"
#include "run/PageFlow.h"
#include "run/PagePreparations.h"
#include "run/ProcessTreeLoad.h"
#include "run/RunReport.h"
#include "run/Runner.h"
#include "settings/PageSizeLimit.h"
#include "settings/SettingsFile.h"

namespace vistrel {

namespace {

// "Good/example.com.jpg" -> "Good/example.com.full.png"
QString CaptureFile(const QString& thumbnailFile) {
  const QFileInfo thumbnail(thumbnailFile);
  return thumbnail.path() + u'/' + thumbnail.completeBaseName() + QStringLiteral(".full.png");
}

// The hash of a page that was drawn, and with keep its picture as drawn beside its thumbnail
// at path, before the picture is cropped and shrunk.
void KeepPicture(const TBitmap& picture, const QString& path, bool keep, TEntryResult& result,
                 int subfolderError) {
  if (picture.Width() <= 1 && picture.Height() <= 1) return;
  result.PerceptualHash = QString::number(DifferenceHash(picture), 16).rightJustified(16, u'0');
  if (!keep) return;
  TPngImage png;
  png.Assign(picture);
  if (WriteEntryFile(png, CaptureFile(path), subfolderError).isEmpty())
    result.Capture = CaptureFile(result.File);
}

// A page serves this many entries before a fresh one takes its place, so what a renderer
// gathers over a long run is given back.
constexpr int kJobsPerPage = 50;
constexpr int kStopCheckMs = 100;
// How often a run that picks its own lane count looks at the CPU and memory of its processes.
constexpr int kLaneCheckMs = 1000;

qint64 MemoryBudgetMb(const TRunOptions& options) {
  return options.MemoryBudgetMb > 0 ? options.MemoryBudgetMb : DefaultMemoryBudgetMb();
}

// A page grown to its content is cut where its picture would take more than the whole budget,
// or more than the largest page the engines are known to draw; never below the page's own size.
qint64 MaxGrownPixels(const TRunOptions& options) {
  const qint64 budgetPixels = MemoryBudgetMb(options) * 1024 * 1024 / kDrawBytesPerPixel;
  return std::max(qint64{options.PageWidth} * options.PageHeight,
                  std::min<qint64>(kMaxPagePixels, budgetPixels));
}

// Creates only the last level. A failure is no error yet, since the folder may still appear
// before the first write; its error number is kept so that a write into the missing folder can
// say what happened rather than "No such file or directory". 0: the folder is there.
int EnsureSubfolder(const QString& path) {
  if (QFileInfo(path).isDir() || ::mkdir(QFile::encodeName(path).constData(), 0777) == 0) return 0;
  // Something that is no folder stands in its place.
  return errno == EEXIST ? ENOTDIR : errno;
}

QString ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return QString::fromUtf8(caught.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

class TRunner::TAtOnce : public QObject {
 public:
  TAtOnce(TRunner& runner, IPageFactory& factory);
  // Waits for the pictures still being written: they refer to this run.
  ~TAtOnce() override;
  // Starts the lanes; once every entry is done, or Stop came and the entries in flight are over,
  // the runner finishes the run, with the error of the output folder that ended it, if any.
  void Start();

 private:
  struct TLane {
    std::unique_ptr<IAsyncPage> page;
    std::unique_ptr<TPageFlow> flow;
    int id = 0;  // tells the lane's rows from others', also once it has gone
    int jobs = 0;
    qsizetype index = -1;  // the entry under way, -1 when the lane is free
    TEntryTarget target;
    TEntryResult result;
    quint32 startTick = 0;
    bool allowed = true;
    bool leaving = false;  // taken away once its entry is over
    int holder = 0;        // its attempt's share of the pictures' memory; 0: none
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

  bool Stopping() const { return runner_.FBreak || fatal_ || GraceOver(); }
  bool GraceOver() const;
  bool Starting() const { return !Stopping() && !runner_.stopAfterInFlight_; }
  // Moves the cursor on to the next entry of the run's shard.
  void Advance(int entries);
  void NewPage(TLane& lane);
  void AddLane();
  void RemoveLane(const TLane& lane);
  int ActiveLanes() const;
  void SetLanes(int count);
  void CheckLoad();
  void Fill();
  bool StartNext(TLane& lane);
  void StartLoad(TLane& lane);
  void OnShot(TLane& lane, TPageShot shot);
  // The picture's share of the memory, holder's, is given back once it is written.
  void Write(const TLane& lane, qsizetype index, int holder, TEntryResult result, TPageShot shot,
             quint32 loadedTick);
  void OnWritten(quint64 turn, const QString& path, TEntryResult result, quint32 startTick,
                 quint32 loadedTick, const TWritten& written);
  // An entry's row takes its turn in its lane once its load has ended (or it needed none): it goes
  // out once it is complete and the rows of its lane whose turn came before it have gone. Lanes
  // never hold each other's rows back, and one lane keeps the list's order.
  quint64 TakeRowTurn(const TLane& lane);
  void Complete(quint64 turn, TEntryResult result);
  void Complete(const TLane& lane, TEntryResult result) {
    Complete(TakeRowTurn(lane), std::move(result));
  }
  void Publish(const TEntryResult& result);
  void AbandonLanes();
  void QuitWhenIdle();
  // The pages go and the runner is told.
  void End();

  TRunner& runner_;
  IPageFactory& factory_;
  const TRunOptions& options_;
  // Held by pointer: a lane's callbacks keep its address while lanes come and go.
  std::vector<std::unique_ptr<TLane>> lanes_;
  // Set when the run picks its own lane count.
  std::optional<TLaneController> controller_;
  std::optional<TProcessTreeLoad> tree_;
  TLoadSource load_;
  TPagesEnded pagesEnded_;  // since the last look at the load
  QTimer laneCheck_;
  // The memory the pictures under way take in this process: fewer large ones at once.
  TCaptureBudget pictures_;
  qint64 maxGrownPixels_;
  int holders_ = 0;
  std::map<QString, TFileTurn> files_;
  struct TRow {
    int lane = 0;
    std::optional<TEntryResult> result;  // none yet while it is being written
  };
  std::map<quint64, TRow> rows_;  // by turn
  quint64 nextRowTurn_ = 0;
  int nextLaneId_ = 0;
  qsizetype next_ = 0;  // the next entry of the shard to look at
  TEntryList::TIterator cursor_;  // at that entry in the whole list
  qsizetype cursorIndex_ = 0;     // its index there
  int writing_ = 0;
  std::exception_ptr fatal_;
  bool ended_ = false;
  QTimer stopCheck_;
};

void TRunner::Run(const TRunOptions& options, IPageFactory& pages, TDone done) {
  options_ = options;
  FProcessed = FGood = FFailed = FSkipped = line_ = 0;
  entryUnderWay_ = false;
  entries_ = TEntryList();
  listWarning_.clear();
  eta_ = TEtaEstimate();
  UpdateStats();

  subfolderErrors_ = {EnsureSubfolder(options_.OutFolder + "/Good"),
                      EnsureSubfolder(options_.OutFolder + "/Failed")};
  entries_ = ReadEntries(options_, listWarning_);
  preparations_ = ConsentPreparations(options_.Consent) + PreparationsOf(options_.Preparation);
  if (options_.WaitMode == TWaitMode::Quick && options_.FreezeMotion)
    preparations_.append(FreezePreparation());
  earlier_ = options_.SkipExisting && options_.WriteReport ? EarlierResults(options_)
                                                           : QHash<int, TEntryResult>();
  PlanNames();

  report_.reset(options_.WriteReport || options_.WriteDatabase
                    ? new TRunReport(options_.OutFolder, options_.Source, options_.ReportSuffix,
                                     listWarning_, {options_.WriteReport, options_.WriteDatabase})
                    : nullptr);
  done_ = std::move(done);
  pages.SetPageMemoryLimit(options_.PageMemoryLimit);
  pages.AllowInternalAddresses(options_.AllowInternal);
  pages.SetProxy(options_.Proxy);
  atOnce_.reset(new TAtOnce(*this, pages));
  atOnce_->Start();
}

void TRunner::Finish(std::exception_ptr error) {
  UpdateStats();
  if (!error && report_) {
    try {
      report_->Finish();
    } catch (...) {
      error = std::current_exception();
    }
  }
  if (!error) {
    for (IRunObserver* observer : observers_) observer->RunFinished(Stats());
  }
  report_.reset();
  // Called from inside the run, which goes once it has returned.
  atOnce_.release()->deleteLater();
  if (const TDone done = std::exchange(done_, nullptr)) done(error);
}

void TRunner::TAtOnceDeleter::operator()(TAtOnce* atOnce) const { delete atOnce; }

TRunner::TAtOnce::TAtOnce(TRunner& runner, IPageFactory& factory)
    : runner_(runner),
      factory_(factory),
      options_(runner.options_),
      pictures_(MemoryBudgetMb(options_) * 1024 * 1024),
      maxGrownPixels_(MaxGrownPixels(options_)),
      cursor_(runner.entries_.begin()) {
  Advance(options_.Shard.Index);
  connect(&stopCheck_, &QTimer::timeout, this, [this] {
    if (Stopping()) AbandonLanes();
    QuitWhenIdle();
  });
  if (options_.PagesAtOnce != kAutoPagesAtOnce) return;
  controller_.emplace(TProcessTreeLoad::Cores(), MemoryBudgetMb(options_));
  connect(&laneCheck_, &QTimer::timeout, this, &TAtOnce::CheckLoad);
}

TRunner::TAtOnce::~TAtOnce() {
  if (writing_ > 0) QThreadPool::globalInstance()->waitForDone();
}

void TRunner::TAtOnce::Start() {
  runner_.entryStartTick_ = runner_.tick_();
  const int lanes =
      controller_ ? controller_->Lanes() : std::clamp(options_.PagesAtOnce, 1, kMaxPagesAtOnce);
  for (int i = 0; i < lanes; ++i) AddLane();
  runner_.lanes_ = lanes;
  stopCheck_.start(kStopCheckMs);
  if (controller_) {
    load_ = runner_.loadSource_;
    if (!load_) {
      tree_.emplace();
      load_ = [this](TPagesEnded pages) { return tree_->Sample(pages); };
    }
    laneCheck_.start(kLaneCheckMs);
  }
  // Started from the loop, so that nothing is under way when Run returns.
  QTimer::singleShot(0, this, [this] { Fill(); });
}

void TRunner::TAtOnce::End() {
  ended_ = true;
  stopCheck_.stop();
  laneCheck_.stop();
  runner_.entryUnderWay_ = false;
  // The pages go before the caller may end their factory.
  lanes_.clear();
  runner_.Finish(fatal_);
}

// The pages under way when a stop after them came have had their time.
bool TRunner::TAtOnce::GraceOver() const {
  return runner_.stopAfterInFlight_ && runner_.stopGraceMs_ != kNoStopGrace &&
         runner_.tick_() - runner_.stopAfterInFlightTick_ >= runner_.stopGraceMs_;
}

void TRunner::TAtOnce::NewPage(TLane& lane) {
  lane.flow.reset();
  lane.page = factory_.NewPage();
  lane.flow = std::make_unique<TPageFlow>(*lane.page);
  lane.flow->OnStep = [this](const TLoadStep& step) {
    for (IRunObserver* observer : runner_.observers_) observer->LoadStepped(step);
  };
  lane.jobs = 0;
}

void TRunner::TAtOnce::AddLane() {
  lanes_.push_back(std::make_unique<TLane>());
  lanes_.back()->id = nextLaneId_++;
  NewPage(*lanes_.back());
}

void TRunner::TAtOnce::RemoveLane(const TLane& lane) {
  std::erase_if(lanes_,
                [&lane](const std::unique_ptr<TLane>& held) { return held.get() == &lane; });
}

int TRunner::TAtOnce::ActiveLanes() const {
  return static_cast<int>(
      std::count_if(lanes_.begin(), lanes_.end(), [](const auto& lane) { return !lane->leaving; }));
}

// Lanes added start on the next entries. Lanes taken away go at once when free; a busy one
// finishes its entry first.
void TRunner::TAtOnce::SetLanes(int count) {
  for (auto& lane : lanes_) {
    if (lane->leaving && ActiveLanes() < count) lane->leaving = false;
  }
  while (ActiveLanes() < count) AddLane();
  for (int excess = ActiveLanes() - count; excess > 0; --excess) {
    const auto free = std::find_if(lanes_.rbegin(), lanes_.rend(), [](const auto& lane) {
      return !lane->leaving && lane->index < 0;
    });
    if (free != lanes_.rend()) {
      lanes_.erase(std::next(free).base());
      continue;
    }
    const auto busy = std::find_if(lanes_.rbegin(), lanes_.rend(),
                                   [](const auto& lane) { return !lane->leaving; });
    (*busy)->leaving = true;
  }
  runner_.lanes_ = count;
  Fill();
}

// Once every entry has started, or a stop came, no lane is added any more.
void TRunner::TAtOnce::CheckLoad() {
  const int lanes = controller_->Feed(load_(std::exchange(pagesEnded_, {})));
  if (Starting() && next_ < runner_.ShardEntries()) SetLanes(lanes);
}

void TRunner::TAtOnce::Fill() {
  for (auto& lane : lanes_) {
    if (lane->index < 0 && !lane->leaving && !StartNext(*lane)) break;
  }
  QuitWhenIdle();
}

void TRunner::TAtOnce::Advance(int entries) {
  for (int i = 0; i < entries && cursor_ != runner_.entries_.end(); ++i) {
    ++cursor_;
    ++cursorIndex_;
  }
}

// Takes the next entry of the list that is to be loaded; false when there is none.
bool TRunner::TAtOnce::StartNext(TLane& lane) {
  while (Starting() && next_ < runner_.ShardEntries()) {
    const qsizetype index = next_++;
    const TListEntry listed = *cursor_;
    const TEntryTarget target = runner_.TargetOf(cursorIndex_, listed.Text);
    Advance(options_.Shard.Count);
    const QString& entry = listed.Text;
    if (entry.isEmpty()) continue;
    if (target.Host.isEmpty()) {
      Complete(lane, runner_.NotAnAddress(listed));
      continue;
    }
    runner_.line_ = static_cast<int>(index + 1);
    for (IRunObserver* observer : runner_.observers_) observer->EntryStarted(runner_.Stats(), entry);

    lane.result = TEntryResult();
    lane.result.Line = listed.Line;
    lane.result.Entry = entry;
    lane.result.Url = target.Url;
    lane.result.Lanes = runner_.lanes_;
    lane.startTick = runner_.tick_();
    const QString goodPath = runner_.SubfolderPath("Good", target.Name);
    if (options_.SkipExisting && QFileInfo(goodPath).isFile()) {
      Complete(lane, runner_.ExistingResult(lane.result, SubfolderFile("Good", target.Name),
                                      lane.startTick));
      continue;
    }
    lane.index = index;
    runner_.entryUnderWay_ = true;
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
                 runner_.agents_->Next(options_.UserAgents),
                 WaitMilliseconds(options_.LoadTimeout),
                 options_.WaitMode == TWaitMode::Quick && options_.FreezeMotion,
                 options_.Preparation.Dark,
                 options_.Headers,
                 options_.Cookies};
  job.Viewport = {options_.PageWidth, options_.PageHeight};
  job.Quick = options_.WaitMode == TWaitMode::Quick;
  job.QuietMs = static_cast<quint32>(std::max(options_.QuietMs, 0));
  job.DelayMs = WaitMilliseconds(options_.LoadDelay);
  job.PreScroll = options_.PreScroll;
  job.RemoveScrollbars = options_.RemoveScrollbars;
  job.AutoWidth = options_.AutoWidth;
  job.AutoHeight = options_.AutoHeight;
  job.Preparations = runner_.preparations_;
  job.ScaleFactor = options_.ScaleFactor;
  job.MaxGrownPixels = maxGrownPixels_;
  // An attempt before this one left no picture.
  pictures_.GiveBack(lane.holder);
  lane.holder = ++holders_;
  job.Admit = [this, holder = lane.holder](QSize size, std::function<void()> go) {
    // A page let in later goes on from the event loop, not from inside another's end.
    if (pictures_.Ask(holder, DrawBytes(size),
                      [this, go] { QMetaObject::invokeMethod(this, go, Qt::QueuedConnection); }))
      go();
  };
  if (!options_.Preparation.Element.isEmpty())
    job.ElementBox = ElementBoxScript(options_.Preparation.Element);
  // Taken up from the event loop: the page that answered may be replaced on the way.
  lane.flow->Start(job, [this, &lane](TPageShot shot) {
    auto taken = std::make_shared<TPageShot>(std::move(shot));
    QMetaObject::invokeMethod(
        this, [this, &lane, taken] { OnShot(lane, std::move(*taken)); }, Qt::QueuedConnection);
  });
}

void TRunner::TAtOnce::OnShot(TLane& lane, TPageShot shot) {
  // A shot that was on its way when Stop dropped its entry.
  if (ended_ || lane.index < 0) return;
  TEntryResult& result = lane.result;
  result.Reason = shot.Failure.isEmpty() ? OutcomeReason(shot.Outcome) : shot.Failure;
  result.HttpStatus = HttpStatusOf(shot.Outcome);
  if (result.HttpStatus == 0) result.HttpStatus = shot.Facts.HttpStatus;
  result.FinalUrl = shot.FinalUrl;
  result.Consent = ConsentOutcomeOf(options_.Consent, shot.Loaded, shot.Prepared);
  result.Facts = std::move(shot.Facts);
  if (!shot.Failure.isEmpty()) NewPage(lane);
  if (lane.allowed && !shot.Loaded && result.Attempt <= options_.Retries && Starting()) {
    StartLoad(lane);
    return;
  }
  if (!lane.allowed) {
    shot.Loaded = false;
    result.Reason = QString::fromUtf16(kSchemeNotAllowed);
    result.FinalUrl.clear();
    result.HttpStatus = 0;
    result.Facts = TPageFacts();
  }
  const quint32 loadedTick = runner_.tick_();
  result.LoadMs = loadedTick - lane.startTick;
  const qsizetype index = std::exchange(lane.index, -1);
  if (shot.Loaded) {
    ++pagesEnded_.Loaded;
  } else if (shot.RanOutOfTime()) {
    ++pagesEnded_.OutOfTime;
  }
  Write(lane, index, std::exchange(lane.holder, 0), std::move(result), std::move(shot),
        loadedTick);
  if (lane.leaving) {
    RemoveLane(lane);
    QuitWhenIdle();
  } else if (!StartNext(lane)) {
    QuitWhenIdle();
  }
}

// Shapes, encodes and writes the picture on a worker thread; only the picture and copies of the
// settings travel there.
void TRunner::TAtOnce::Write(const TLane& lane, qsizetype index, int holder,
                             TEntryResult result, TPageShot shot, quint32 loadedTick) {
  const QString& name = lane.target.Name;
  const quint32 startTick = lane.startTick;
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
  result.File = SubfolderFile(good ? "Good" : "Failed", name);
  ++writing_;
  const quint64 turn = TakeRowTurn(lane);
  const auto done = [this, turn, holder, path, startTick, loadedTick](TEntryResult result,
                                                                      TWritten written) {
    QMetaObject::invokeMethod(
        this,
        [this, turn, holder, path, result = std::move(result), startTick, loadedTick,
         written]() mutable {
          pictures_.GiveBack(holder);
          OnWritten(turn, path, std::move(result), startTick, loadedTick, written);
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
        KeepPicture(picture, path, options.KeepCapture, result, subfolderError);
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

void TRunner::TAtOnce::OnWritten(quint64 turn, const QString& path, TEntryResult result,
                                 quint32 startTick, quint32 loadedTick, const TWritten& written) {
  --writing_;
  if (written.wrote) EndTurn(path);
  // An error of the output folder ends the run, but the entry it struck still gets its row.
  if (written.end && !fatal_) fatal_ = written.end;
  const QString fault = written.end ? ErrorText(written.end) : written.fault;
  if (!fault.isEmpty()) {
    result.Outcome = TEntryOutcome::Failed;
    result.Reason = fault;
    result.File.clear();
  }
  // Loaded, so counted, also when its file ends the run.
  ++runner_.FProcessed;
  ++(result.Outcome == TEntryOutcome::Good ? runner_.FGood : runner_.FFailed);
  result.CaptureMs = runner_.tick_() - loadedTick;
  runner_.Stamp(result, startTick);
  // Several entries are under way at once: the time left follows the pace at which they end.
  const quint32 now = runner_.tick_();
  runner_.eta_.EntryDone(now - std::exchange(runner_.entryStartTick_, now));
  Complete(turn, std::move(result));
  QuitWhenIdle();
}

quint64 TRunner::TAtOnce::TakeRowTurn(const TLane& lane) {
  rows_.emplace(nextRowTurn_, TRow{lane.id, std::nullopt});
  return nextRowTurn_++;
}

void TRunner::TAtOnce::Complete(quint64 turn, TEntryResult result) {
  rows_[turn].result = std::move(result);
  std::set<int> waiting;  // lanes with a row still being written
  for (auto row = rows_.begin(); row != rows_.end();) {
    if (!row->second.result || waiting.count(row->second.lane)) {
      waiting.insert(row->second.lane);
      ++row;
      continue;
    }
    Publish(*row->second.result);
    row = rows_.erase(row);
  }
  runner_.UpdateStats();
}

// The report's file is in the output folder: an error writing it ends the run as a thumbnail's
// would.
void TRunner::TAtOnce::Publish(const TEntryResult& result) {
  try {
    runner_.Publish(result);
  } catch (...) {
    if (!fatal_) fatal_ = std::current_exception();
  }
}

// Stop: no new entry starts, the loads under way are dropped and reported as stopped, and the
// pictures already on their way to a file are written. A page whose load had ended counts as
// loaded or failed, as its load went, though nothing of it is written.
void TRunner::TAtOnce::AbandonLanes() {
  for (auto& held : lanes_) {
    TLane& lane = *held;
    if (lane.index < 0) continue;
    if (const std::optional<bool> loaded = lane.flow->LoadEnded()) {
      ++runner_.FProcessed;
      ++(*loaded ? runner_.FGood : runner_.FFailed);
    }
    lane.flow->Abandon();
    pictures_.GiveBack(std::exchange(lane.holder, 0));
    lane.result.Outcome = TEntryOutcome::Stopped;
    lane.result.Reason = QStringLiteral("Stopped.");
    runner_.Stamp(lane.result, lane.startTick);
    lane.index = -1;
    Complete(lane, lane.result);
  }
}

void TRunner::TAtOnce::QuitWhenIdle() {
  if (ended_) return;
  if (fatal_) AbandonLanes();
  const bool lanesFree =
      std::all_of(lanes_.begin(), lanes_.end(), [](const auto& lane) { return lane->index < 0; });
  runner_.entryUnderWay_ = !lanesFree;
  if (lanesFree && writing_ == 0) End();
}

}  // namespace vistrel
