#include "batch/BatchRun.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "batch/DomainEntry.h"
#include "settings/TextFile.h"

namespace vistrel {

TTickSource SystemTickSource() {
  return [] {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<quint32>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  };
}

static QString TwoDigits(quint32 value) { return QString::number(value).rightJustified(2, '0'); }

QString FormatElapsed(quint32 milliseconds) {
  const quint32 seconds = (milliseconds / 1000) % 60;
  const quint32 minutes = (milliseconds / 60000) % 60;
  const quint32 hours = milliseconds / 3600000;
  return QString::number(hours) + ':' + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

int SecondsToMilliseconds(int seconds) {
  return static_cast<int>(static_cast<quint32>(seconds) * 1000u);
}

quint32 WaitMilliseconds(int milliseconds) {
  return milliseconds < 0 ? 0 : static_cast<quint32>(milliseconds);
}

// Creates only the last level; the outcome is not checked, the first write reports it.
static void EnsureSubfolder(const QString& path) {
  if (!QFileInfo(path).isDir()) QDir().mkdir(path);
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

  EnsureSubfolder(options.OutFolder + "/Good");
  EnsureSubfolder(options.OutFolder + "/Failed");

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
  UpdateStats();
}

void TBatchRun::ProcessDomain(const QString& host, const QString& url,
                              const TGrabOptions& options) {
  host_.ApplyBrowserSize();
  const bool ok = host_.LoadPage(url, WaitMilliseconds(options.LoadTimeout),
                                 WaitMilliseconds(options.LoadDelay));
  if (FBreak) return;

  ++FProcessed;
  const QString name = host_.MakeThumbnailName(host, url);
  if (ok) {
    ++FGood;
    host_.GrabThumbnail(options.OutFolder + "/Good/" + name, options);
  } else {
    ++FFailed;
    TGrabOptions failed = options;
    failed.RemoveScrollbars = failed.AutoWidth = failed.AutoHeight = false;
    host_.GrabThumbnail(options.OutFolder + "/Failed/" + name, failed);
  }
  UpdateStats();
}

void TBatchRun::UpdateStats() {
  const quint32 elapsed = tick_() - FStartTick;  // unsigned: a wrapped counter still subtracts
  host_.ShowStats(FormatElapsed(elapsed), FProcessed, FGood, FFailed);
}

}  // namespace vistrel
