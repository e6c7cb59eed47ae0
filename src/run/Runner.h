#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "browser/AsyncPage.h"
#include "browser/PageLoader.h"
#include "core/WebBrowser.h"
#include "imaging/ThumbnailImage.h"
#include "run/EntryResult.h"
#include "run/LaneController.h"
#include "run/RunClock.h"
#include "run/RunOptions.h"

namespace vistrel {

class TPageCapture;
class TRunReport;

// Where a run stands.
struct TRunStats {
  quint32 ElapsedMs = 0;
  int Processed = 0;  // entries whose load ended while no Stop was pending: Good + Failed
  int Good = 0;
  int Failed = 0;
  int Skipped = 0;    // entries whose thumbnail was in Good already
  int Line = 0;       // line of the entry under way or done last, 1-based
  int Lines = 0;      // lines of the list
  qint64 EtaMs = -1;  // time left, from the recent time per loaded entry; -1 while unknown
  int Lanes = 0;      // pages loading side by side now; 0 before the first entry
};

// What a front end hears of a run. Every call comes on the run's thread, between its waits.
class IRunObserver {
 public:
  virtual ~IRunObserver() = default;
  virtual void EntryStarted(const TRunStats& stats, const QString& entry) {
    Q_UNUSED(stats);
    Q_UNUSED(entry);
  }
  virtual void EntryFinished(const TEntryResult& result) { Q_UNUSED(result); }
  // The counters changed, or a refresh was asked for.
  virtual void StatsChanged(const TRunStats& stats) = 0;
  virtual void RunFinished(const TRunStats& stats) { Q_UNUSED(stats); }
};

// Where an entry goes: the URL loaded and the file name (the host only decides whether the
// entry counts: an empty host skips it).
struct TEntryTarget {
  QString Url;
  QString Host;
  QString Name;
};

// A run over the entries of a list: each entry is loaded, captured, encoded and written into
// the Good or the Failed subfolder of the output folder, and reported as a result. Stop is looked
// at between entries, after each load and inside the capture's wait. Needs Qt Core and the
// browser interface only.
class TRunner {
 public:
  TRunner(IWebBrowser& browser, IBrowserPanel& panel, TPageLoader& loader,
          TTickSource tick = SystemTickSource());
  ~TRunner();
  TRunner(const TRunner&) = delete;
  TRunner& operator=(const TRunner&) = delete;

  void AddObserver(IRunObserver* observer) { observers_.push_back(observer); }

  // Where runs that load several pages at once or wait in the quick mode get their pages; the
  // caller keeps it for as long as it is set. Without one, every run loads one page at a time
  // in the browser.
  void SetPageFactory(IPageFactory* factory) { pageFactory_ = factory; }

  // What a run that picks its own pages at once looks at every second, given the pages ended
  // since the last look; unset: the CPU and memory of this process and all below it.
  using TLoadSource = std::function<TLoadSample(int pagesEnded)>;
  void SetLoadSource(TLoadSource source) { loadSource_ = std::move(source); }

  // Enters the running state: the start tick is taken and a pending stop is forgotten.
  void Begin();
  // Leaves the running state.
  void End() { FStarted = false; }
  void RequestStop() { FBreak = true; }
  // No new entry starts; the entries under way finish as usual.
  void RequestStopAfterInFlight() { stopAfterInFlight_ = true; }

  // Runs every entry of options. Errors (a list that cannot be read, a thumbnail or report that
  // cannot be written) end the run and reach the caller.
  void Run(const TRunOptions& options);
  // Tells the observers where the run stands.
  void UpdateStats();

  bool Started() const { return FStarted; }
  bool StopRequested() const { return FBreak; }
  TRunStats Stats() const;
  int Processed() const { return FProcessed; }
  int Good() const { return FGood; }
  int Failed() const { return FFailed; }
  int Skipped() const { return FSkipped; }
  const QStringList& Domains() const { return FDomains; }
  // Why the last run's list ended before its file did ("the list ends at line N: ..."), or empty.
  const QString& ListWarning() const { return listWarning_; }

 private:
  // The seams of an entry: the list read, the entry turned into its URL and name, the file
  // written.
  // The entries of options, and why the list was cut short (empty when it was not).
  static QList<TListEntry> ReadEntries(const TRunOptions& options, QString& listWarning);
  static TEntryTarget TargetOf(const QString& entry, const TRunOptions& options);
  class TAtOnce;
  bool RunsAtOnce() const;
  void RunOneByOne();
  void RunAtOnce();
  int SubfolderError(bool good) const { return good ? subfolderErrors_.Good : subfolderErrors_.Failed; }
  // False when the entry's own fault kept it from being written; result then says why.
  bool WriteEntryThumbnail(const QString& path, bool good, TEntryResult& result);

  void ProcessEntry(int line, const QString& entry, const TEntryTarget& target);
  // Loads url until it loads or the retries are used up; false when Stop came meanwhile.
  bool LoadWithRetries(const QString& url, TEntryResult& result, bool& ok);
  void ApplyPageSize();
  // "Good/name": where results name a thumbnail, relative to the output folder, so that links
  // hold wherever the folder is moved or reached from.
  static QString SubfolderFile(const char* subfolder, const QString& name);
  QString SubfolderPath(const char* subfolder, const QString& name) const;
  void Finish(TEntryResult& result, quint32 startTick);
  // Resuming: the good results of the run before into the same folder, by line.
  static QHash<int, TEntryResult> EarlierResults(const TRunOptions& options);
  // The result of the entry of started (line, entry and URL set) whose thumbnail is in Good
  // already: what the run before found of it, or else Skipped. Counted as skipped.
  TEntryResult ExistingResult(TEntryResult started, const QString& goodFile, quint32 startTick);
  // Sets when result ended and how long it took.
  void Stamp(TEntryResult& result, quint32 startTick) const;
  // Hands a finished result to the report and the observers.
  void Publish(const TEntryResult& result);

  IWebBrowser& browser_;
  IBrowserPanel& panel_;
  TPageLoader& loader_;
  TTickSource tick_;
  std::vector<IRunObserver*> observers_;
  IPageFactory* pageFactory_ = nullptr;
  TLoadSource loadSource_;

  TRunOptions options_;
  std::unique_ptr<TThumbnailImage> encoder_;
  std::unique_ptr<TPageCapture> capture_;
  std::unique_ptr<TRunReport> report_;
  TEtaEstimate eta_;

  quint32 FStartTick = 0;
  bool FStarted = false;
  bool FBreak = false;
  bool stopAfterInFlight_ = false;
  QStringList FDomains;
  QList<TListEntry> entries_;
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
  quint32 entryStartTick_ = 0;
};

// Whether options ask for pages side by side (several at once, or the quick wait), which a
// runner loads from its page factory rather than its browser.
bool RunsAtOnce(const TRunOptions& options);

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
