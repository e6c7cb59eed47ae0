#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/ThumbnailImage.h"
#include "page/AsyncPage.h"
#include "page/LoadStep.h"
#include "page/UserAgents.h"
#include "run/EntryResult.h"
#include "run/LaneController.h"
#include "run/Preparation.h"
#include "run/RunClock.h"
#include "run/RunOptions.h"

namespace vistrel {

class TRunReport;

// Where a run stands.
struct TRunStats {
  quint32 ElapsedMs = 0;
  int Processed = 0;  // entries whose load ended while no Stop was pending: Good + Failed
  int Good = 0;
  int Failed = 0;
  int Skipped = 0;    // entries whose thumbnail was in Good already, or that are no address
  int Line = 0;       // line of the entry under way or done last, 1-based
  int Lines = 0;      // lines of the list
  qint64 EtaMs = -1;  // time left, from the recent time per loaded entry; -1 while unknown
  int Lanes = 0;      // pages loading side by side now; 0 before the first entry
};

// What a front end hears of a run. Every call comes from the event loop of the run's thread.
class IRunObserver {
 public:
  virtual ~IRunObserver() = default;
  virtual void EntryStarted(const TRunStats& stats, const QString& entry) {
    Q_UNUSED(stats);
    Q_UNUSED(entry);
  }
  virtual void EntryFinished(const TEntryResult& result) { Q_UNUSED(result); }
  // A step of a page's load ("Loading...", "Completed."...); with several pages at once, of any.
  virtual void LoadStepped(const TLoadStep& step) { Q_UNUSED(step); }
  // The counters changed, or a refresh was asked for.
  virtual void StatsChanged(const TRunStats& stats) = 0;
  // The run ended with no error.
  virtual void RunFinished(const TRunStats& stats) { Q_UNUSED(stats); }
};

// Where an entry goes: the URL loaded and the file name (the host only decides whether the
// entry counts: an empty host skips it as not an address).
struct TEntryTarget {
  QString Url;
  QString Host;
  QString Name;
};

// A run over the entries of a list: each entry is loaded in a page of the run's factory, one or
// several at a time, drawn, encoded and written into the Good or the Failed subfolder of the
// output folder, and reported as a result. The run goes on from the event loop: Run starts it and
// returns, and its end is told to the observers and to the caller's completion. Needs Qt Core and
// the page interface only.
class TRunner {
 public:
  // Called once when a run has ended: with the error that ended it (an output folder that cannot
  // be written), or none.
  using TDone = std::function<void(std::exception_ptr error)>;

  explicit TRunner(TTickSource tick = SystemTickSource());
  ~TRunner();
  TRunner(const TRunner&) = delete;
  TRunner& operator=(const TRunner&) = delete;

  void AddObserver(IRunObserver* observer) { observers_.push_back(observer); }

  // The rotation the runs take their user agents from; by default one of the runner's own.
  // The caller keeps cycle for as long as the runner.
  void ShareUserAgents(TUserAgentCycle& cycle) { agents_ = &cycle; }

  // What a run that picks its own pages at once looks at every second, given the pages ended
  // since the last look; unset: the CPU and memory of this process and all below it.
  using TLoadSource = std::function<TLoadSample(TPagesEnded pages)>;
  void SetLoadSource(TLoadSource source) { loadSource_ = std::move(source); }

  // Enters the running state: the start tick is taken and a pending stop is forgotten.
  void Begin();
  // Leaves the running state.
  void End() { FStarted = false; }
  // The loads under way are dropped and no new entry starts.
  void RequestStop() { FBreak = true; }
  // No new entry starts; the entries under way finish as usual, but with pages side by side only
  // for graceMs: those still under way then are stopped.
  void RequestStopAfterInFlight(quint32 graceMs = kNoStopGrace);
  static constexpr quint32 kNoStopGrace = UINT32_MAX;  // no end to the grace

  // Starts a run of every entry of options on pages made by pages, which the caller keeps until
  // done has been called; returns at once. A list that cannot be read raises here, before anything
  // starts; an error met later ends the run and reaches done.
  void Run(const TRunOptions& options, IPageFactory& pages, TDone done);
  // Whether a run has started and not yet ended.
  bool Running() const { return static_cast<bool>(atOnce_); }
  // Tells the observers where the run stands.
  void UpdateStats();

  bool Started() const { return FStarted; }
  bool StopRequested() const { return FBreak; }
  TRunStats Stats() const;
  int Processed() const { return FProcessed; }
  int Good() const { return FGood; }
  int Failed() const { return FFailed; }
  int Skipped() const { return FSkipped; }
  // The entries of the last run's list.
  QStringList Domains() const;
  // What was wrong with the last run's list ("the list ends at line N: ..."), or empty.
  const QString& ListWarning() const { return listWarning_; }

 private:
  // The seams of an entry: the list read, the entry turned into its URL and name, the file
  // written.
  // The entries of options, and why the list was cut short (empty when it was not).
  static TEntryList ReadEntries(const TRunOptions& options, QString& listWarning);
  // Decides the names over the whole list; an entry's target is worked out when it is taken.
  void PlanNames();
  // Where the entry at index of the list, entry, goes.
  TEntryTarget TargetOf(qsizetype index, const QString& entry) const;
  // How many entries of the list this run takes.
  qsizetype ShardEntries() const { return ShardSize(entries_.Size(), options_.Shard); }
  // The result of an entry that is no address: skipped, never loaded.
  TEntryResult NotAnAddress(const TListEntry& entry);
  class TAtOnce;
  struct TAtOnceDeleter {
    void operator()(TAtOnce* atOnce) const;
  };
  int SubfolderError(bool good) const { return good ? subfolderErrors_.Good : subfolderErrors_.Failed; }
  // "Good/name": where results name a thumbnail, relative to the output folder, so that links
  // hold wherever the folder is moved or reached from.
  static QString SubfolderFile(const char* subfolder, const QString& name);
  QString SubfolderPath(const char* subfolder, const QString& name) const;
  // Resuming: the good results of the run before into the same folder, by line.
  static QHash<int, TEntryResult> EarlierResults(const TRunOptions& options);
  // The result of the entry of started (line, entry and URL set) whose thumbnail is in Good
  // already: what the run before found of it, or else Skipped. Counted as skipped.
  TEntryResult ExistingResult(TEntryResult started, const QString& goodFile, quint32 startTick);
  // Ends the run: the report is finished and everyone told.
  void Finish(std::exception_ptr error);
  // Sets when result ended and how long it took.
  void Stamp(TEntryResult& result, quint32 startTick) const;
  // Hands a finished result, its texts bounded, to the report and the observers.
  void Publish(TEntryResult result);

  TTickSource tick_;
  std::vector<IRunObserver*> observers_;
  TUserAgentCycle ownAgents_;
  TUserAgentCycle* agents_ = &ownAgents_;
  TLoadSource loadSource_;

  TRunOptions options_;
  TPreparations preparations_;  // what each page that loaded gets done to it, read once
  std::unique_ptr<TRunReport> report_;
  std::unique_ptr<TAtOnce, TAtOnceDeleter> atOnce_;
  TDone done_;
  TEtaEstimate eta_;

  quint32 FStartTick = 0;
  bool FStarted = false;
  bool FBreak = false;
  bool stopAfterInFlight_ = false;
  quint32 stopGraceMs_ = kNoStopGrace;
  quint32 stopAfterInFlightTick_ = 0;
  TEntryList entries_;               // the whole list; the run takes its shard's part
  std::optional<TNamePlan> names_;   // of the whole list
  QHash<int, int> replacedBy_;       // line -> the later line that writes over its file
  struct {
    int Good = 0, Failed = 0;  // why a subfolder could not be made (errno), or 0
  } subfolderErrors_;
  QString listWarning_;
  QHash<int, TEntryResult> earlier_;
  int FProcessed = 0;
  int FGood = 0;
  int FFailed = 0;
  int FSkipped = 0;
  int line_ = 0;
  int lanes_ = 0;
  bool entryUnderWay_ = false;
  quint32 entryStartTick_ = 0;  // when the time of the entry under way began to count
};

// "3 of 10", and the time left once it is known: "3 of 10, ETA 0:01:23".
QString RunProgressText(const TRunStats& stats);
// "Good 5, failed 2, skipped 0, elapsed 0:00:31".
QString RunSummaryText(const TRunStats& stats);

// The encoder for the format and quality of options.
std::unique_ptr<TThumbnailImage> MakeThumbnailEncoder(const TRunOptions& options);

// Writes the encoder's picture to path. Returns why the entry's own fault (its name, its
// picture) kept it from being written, empty when it was written; an error of the output folder
// itself (missing, not writable, full) is thrown. subfolderError: why path's folder could not
// be made, or 0.
QString WriteEntryFile(TThumbnailImage& encoder, const QString& path, int subfolderError);

}  // namespace vistrel
