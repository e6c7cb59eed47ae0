#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vistrel {

class TBitmap;

// The options of one run, read from the window once when the run starts.
struct TGrabOptions {
  QString Source;  // the domains file path, or the single domain or URL
  bool IsSingle = false;
  bool FitMode = false;
  int Percent = 50;
  int MaxWidth = 500;
  int MaxHeight = 400;
  bool RemoveScrollbars = false;
  bool AutoWidth = false;
  bool AutoHeight = false;
  QString OutFolder;
  int LoadTimeout = 10000;  // milliseconds
  int LoadDelay = 0;        // milliseconds
  const TBitmap* Watermark = nullptr;
};

// What a run needs from the window that hosts it.
class IBatchHost {
 public:
  virtual ~IBatchHost() = default;
  virtual void ApplyBrowserSize() = 0;
  virtual bool LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs) = 0;
  virtual QString MakeThumbnailName(const QString& host, const QString& url) = 0;
  // Captures the page now shown into fileName with the given options.
  virtual void GrabThumbnail(const QString& fileName, const TGrabOptions& options) = 0;
  // Shows the elapsed time and the counters and repaints at once.
  virtual void ShowStats(const QString& elapsed, int processed, int good, int failed) = 0;
};

// Milliseconds since some fixed moment, wrapping after 2^32 like a tick counter.
using TTickSource = std::function<quint32()>;
TTickSource SystemTickSource();

// "h:mm:ss" with hours not reduced modulo 24 (100:00:00 after 100 hours).
QString FormatElapsed(quint32 milliseconds);

// Whole seconds typed in the window as milliseconds: a plain 32-bit product that wraps.
int SecondsToMilliseconds(int seconds);

// What the loader waits for a time in milliseconds: a negative time waits not at all.
quint32 WaitMilliseconds(int milliseconds);

// The run over the entries: counters, subfolders, stop between entries.
class TBatchRun {
 public:
  explicit TBatchRun(IBatchHost& host, TTickSource tick = SystemTickSource());

  // Enters the running state: the start tick is taken and a pending stop is forgotten.
  void Begin();
  // Leaves the running state.
  void End() { FStarted = false; }
  // Stop: looked at between entries and after each load.
  void RequestStop() { FBreak = true; }

  void ProcessDomains(const TGrabOptions& options);
  void ProcessDomain(const QString& host, const QString& url, const TGrabOptions& options);
  void UpdateStats();

  bool Started() const { return FStarted; }
  bool StopRequested() const { return FBreak; }
  int Processed() const { return FProcessed; }
  int Good() const { return FGood; }
  int Failed() const { return FFailed; }
  const QStringList& Domains() const { return FDomains; }

 private:
  // Raises the write error the capture would meet, worded by why the subfolder is missing.
  static void ThrowIfSubfolderMissing(const QString& path, const QString& creationError);

  IBatchHost& host_;
  TTickSource tick_;
  quint32 FStartTick = 0;
  bool FStarted = false;
  bool FBreak = false;
  QStringList FDomains;
  struct {
    QString good, failed;  // why a subfolder could not be made, or empty
  } FSubfolderErrors;
  int FProcessed = 0;
  int FGood = 0;
  int FFailed = 0;
};

}  // namespace vistrel
