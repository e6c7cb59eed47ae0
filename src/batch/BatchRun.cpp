/*
 * Takes the entries of a run one by one, has the host load each page and capture it into the Good
 * or Failed subfolder, and keeps the counters shown in the window. Begin comes before
 * ProcessDomains, since it takes the tick that elapsed times are measured from and clears the stop
 * flag. A stop is only a flag, so the run ends at the next place that reads it.
 */
#include "batch/BatchRun.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "batch/DomainEntry.h"
#include "settings/FileError.h"
#include "settings/TextFile.h"

namespace vistrel {

TTickSource SystemTickSource() {
  // A steady clock is not moved by changes to the system time. The cast keeps the low 32 bits, so
  // the count wraps after about 49.7 days.
  return [] {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<quint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
}

static QString TwoDigits(quint32 value) { return QString::number(value).rightJustified(2, '0'); }

QString FormatElapsed(quint32 milliseconds) {
  // 3725000 ms gives 3725 % 60 = 5 seconds, 62 % 60 = 2 minutes and 1 hour: "1:02:05".
  const quint32 seconds = (milliseconds / 1000) % 60;
  const quint32 minutes = (milliseconds / 60000) % 60;
  const quint32 hours = milliseconds / 3600000;
  return QString::number(hours) + ':' + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

int SecondsToMilliseconds(int seconds) {
  // Multiplied unsigned because signed overflow is undefined: 5000000 seconds wraps to 705032704.
  return static_cast<int>(static_cast<quint32>(seconds) * 1000u);
}

quint32 WaitMilliseconds(int milliseconds) {
  return milliseconds < 0 ? 0 : static_cast<quint32>(milliseconds);
}

// Creates only the last level. A failure is not an error yet, since the folder may appear
// before the first write; its reason is kept so that the write can report what happened
// rather than "No such file or directory".
static QString EnsureSubfolder(const QString& path) {
  // The folder is looked for first, so one left by an earlier run is no failure. errno is read
  // straight after mkdir, before another call can change it.
  if (QFileInfo(path).isDir() || ::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
    return QString();
  return QString::fromLocal8Bit(std::strerror(errno));
}

TBatchRun::TBatchRun(IBatchHost& host, TTickSource tick) : host_(host), tick_(std::move(tick)) {}

void TBatchRun::Begin() {
  FStartTick = tick_();
  FStarted = true;
  FBreak = false;
}

void TBatchRun::ProcessDomains(const TGrabOptions& options) {
  FProcessed = FGood = FFailed = 0;
  UpdateStats();

  FSubfolderErrors = {EnsureSubfolder(options.OutFolder + "/Good"),
                      EnsureSubfolder(options.OutFolder + "/Failed")};

  if (options.IsSingle) {
    FDomains = QStringList{options.Source};
  } else {
    FDomains = ReadTextLines(options.Source);
  }

  const qsizetype count = FDomains.size();
  for (qsizetype i = 0; i < count; ++i) {
    if (FBreak) break;
    const QString& entry = FDomains.at(i);
    if (entry.isEmpty()) continue;
    const TDomainEntry parsed = ParseDomainEntry(entry);
    if (parsed.Host.isEmpty()) continue;
    ProcessDomain(parsed.Host, parsed.Url, options);
  }
  // Brings the elapsed time up to date even when the last entries were skipped or a stop left the
  // loop early.
  UpdateStats();
}

void TBatchRun::ProcessDomain(const QString& host, const QString& url,
                              const TGrabOptions& options) {
  host_.ApplyBrowserSize();
  const bool ok = host_.LoadPage(url, WaitMilliseconds(options.LoadTimeout),
                                 WaitMilliseconds(options.LoadDelay));
  // A stop that came during the load leaves this entry uncounted and without a picture, whatever
  // the load returned.
  if (FBreak) return;

  ++FProcessed;
  const QString name = host_.MakeThumbnailName(host, url);
  if (ok) {
    ++FGood;
    const QString path = options.OutFolder + "/Good/" + name;
    ThrowIfSubfolderMissing(path, FSubfolderErrors.good);
    host_.GrabThumbnail(path, options);
  } else {
    ++FFailed;
    // Works on a copy, so the switches turned off for a failed page stay on for the entries after
    // it.
    TGrabOptions failed = options;
    failed.RemoveScrollbars = failed.AutoWidth = failed.AutoHeight = false;
    const QString path = options.OutFolder + "/Failed/" + name;
    ThrowIfSubfolderMissing(path, FSubfolderErrors.failed);
    host_.GrabThumbnail(path, failed);
  }
  UpdateStats();
}

void TBatchRun::ThrowIfSubfolderMissing(const QString& path, const QString& creationError) {
  // The folder is looked for again, because it may have been made since the run started; then the
  // old reason no longer matters.
  if (!creationError.isEmpty() && !QFileInfo(QFileInfo(path).path()).isDir())
    ThrowFileError(u"Cannot create file", path, creationError);
}

void TBatchRun::UpdateStats() {
  const quint32 elapsed = tick_() - FStartTick;  // unsigned: a wrapped counter still subtracts
  host_.ShowStats(FormatElapsed(elapsed), FProcessed, FGood, FFailed);
}

}  // namespace vistrel
