#include "browser/EngineLoad.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <utility>

#include "core/Bitmap.h"
#include "page/ProcessMemory.h"

namespace vistrel {

namespace {

constexpr int kNetAborted = -3;  // our own cancel of a load, or a download

QString MemoryLimitText() { return QStringLiteral("memory limit"); }

}  // namespace

QString ViewportRefusal(QSize viewport) {
  if (viewport.width() < 1 || viewport.height() < 1) return QStringLiteral("viewport too small");
  if (viewport.width() > TBitmap::kMaxSide || viewport.height() > TBitmap::kMaxSide ||
      qint64{viewport.width()} * viewport.height() > TBitmap::kMaxPixels) {
    return QStringLiteral("viewport too large");
  }
  return {};
}

QString TerminationText(int status) {
  switch (status) {
    case QWebEnginePage::KilledTerminationStatus:
      return QStringLiteral("renderer killed");
    case QWebEnginePage::CrashedTerminationStatus:
      return QStringLiteral("renderer crashed");
    default:
      return QStringLiteral("renderer ended");
  }
}

void TPageFailure::Clear() {
  reason_.clear();
  endedForMemory_ = false;
}

void TPageFailure::Set(const QString& reason) {
  if (reason_.isEmpty()) reason_ = reason;
}

bool TPageFailure::EndRendererOverLimit(qint64 pid, int limitMb) {
  if (endedForMemory_ || !EndOverMemoryLimit(pid, limitMb)) return false;
  endedForMemory_ = true;
  Set(MemoryLimitText());
  return true;
}

QString TPageFailure::RendererTerminated(int status) {
  return std::exchange(endedForMemory_, false) ? MemoryLimitText() : TerminationText(status);
}

void TLoadTracker::Begin() {
  awaitingStart_ = true;
  loading_ = true;
  endedAborted_ = false;
}

TLoadTracker::TOutcome TLoadTracker::Update(const QWebEngineLoadingInfo& info) {
  TOutcome outcome;
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    awaitingStart_ = false;
    loading_ = true;
    return outcome;
  }
  if (!awaitingStart_) {
    outcome.ended = std::exchange(loading_, false);
    outcome.succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    endedAborted_ = !outcome.succeeded && info.errorCode() == kNetAborted;
  }
  if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    if (info.errorCode() >= 400) outcome.error = QString::number(info.errorCode());
  } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != 0 &&
             info.errorCode() != kNetAborted) {
    outcome.error = QString::number(info.errorCode());
  }
  return outcome;
}

bool TLoadTracker::Fail() {
  awaitingStart_ = false;
  return std::exchange(loading_, false);
}

TLoadTracker::TDownload TLoadTracker::Download() {
  if (!(loading_ || awaitingStart_ || endedAborted_)) return TDownload::Unrelated;
  endedAborted_ = false;
  return loading_ || awaitingStart_ ? TDownload::DuringLoad : TDownload::AfterItEnded;
}

}  // namespace vistrel
