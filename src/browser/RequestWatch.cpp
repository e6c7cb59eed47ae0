#include "browser/RequestWatch.h"

#include <QDateTime>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <algorithm>
#include <cstdlib>

namespace vistrel {

namespace {

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The form both sides give an address in: fully encoded, without its fragment.
QString Address(const QUrl& url) {
  return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

bool IsWebRequest(const QWebEngineUrlRequestInfo& info) {
  const QString scheme = info.requestUrl().scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool Counted(const QWebEngineUrlRequestInfo& info) {
  return info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
         info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeWebSocket &&
         info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeRedirect &&
         IsWebRequest(info);
}

}  // namespace

void TRequestWatch::SetHeaders(const QList<TRequestHeader>& headers) {
  headers_.clear();
  for (const TRequestHeader& header : headers)
    headers_.emplace_back(header.Name.toLatin1(), header.Value.toUtf8());
}

void TRequestWatch::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (!agent_.isEmpty()) info.setHttpHeader(QByteArrayLiteral("User-Agent"), agent_);
  for (const auto& [name, value] : headers_) info.setHttpHeader(name, value);
  if (IsWebRequest(info)) Tally(info);
  if (!Counted(info)) return;
  inFlight_.push_back({Address(info.requestUrl()), NowMs()});
  if (OnStarted) OnStarted();
}

// A redirect's next address is the same request, and a main frame's is the next address of
// the document's way.
void TRequestWatch::Tally(const QWebEngineUrlRequestInfo& info) {
  if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
    documentAddresses_ << info.requestUrl().toString();
  if (info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeRedirect) ++requests_;
}

void TRequestWatch::Reset() {
  inFlight_.clear();
  quietSinceMs_ = NowMs();
}

void TRequestWatch::NewNavigation() {
  Reset();
  requests_ = 0;
  documentAddresses_.clear();
}

void TRequestWatch::Ended(const QVariant& drained) {
  const QVariantList answer = drained.toList();
  if (answer.size() != 2) return;
  DropStartedBefore(answer[0].toLongLong());
  const qint64 now = NowMs();
  qint64 lastEndMs = 0;
  for (const QVariant& entry : answer[1].toList()) {
    // address, ms from its start to its redirect's, when it ended
    const QVariantList ended = entry.toList();
    const QString address = Address(QUrl(ended.value(0).toString()));
    auto request = std::find_if(inFlight_.begin(), inFlight_.end(),
                                [&](const TRequest& r) { return r.url == address; });
    if (request == inFlight_.end()) continue;
    const qint64 redirectedMs = ended.value(1).toLongLong();
    const qint64 redirectStartMs = request->startMs + redirectedMs;
    request = inFlight_.erase(request);
    // A redirect's next address was asked for as a request of its own, after the first; of
    // those after it, the one that started nearest the time the resource says it did.
    if (redirectedMs >= 0 && request != inFlight_.end()) {
      inFlight_.erase(
          std::min_element(request, inFlight_.end(), [&](const TRequest& a, const TRequest& b) {
            return std::abs(a.startMs - redirectStartMs) < std::abs(b.startMs - redirectStartMs);
          }));
    }
    // Quiet from the moment the last one ended, not from when that was collected.
    const qint64 endMs = ended.value(2).toLongLong();
    lastEndMs = endMs > 0 ? std::max(lastEndMs, endMs) : now;
    if (inFlight_.empty()) quietSinceMs_ = std::min(lastEndMs, now);
  }
}

void TRequestWatch::Expire() { DropStartedBefore(NowMs() - kUnmatchedMs + 1); }

void TRequestWatch::DropStartedBefore(qint64 ms) {
  if (std::erase_if(inFlight_, [ms](const TRequest& r) { return r.startMs < ms; }) > 0 &&
      inFlight_.empty()) {
    quietSinceMs_ = NowMs();
  }
}

QString TRequestWatch::CollectorScript() {
  return QStringLiteral(
      "window.__vistrelCreated = Date.now(); window.__vistrelEnded = []; try { new "
      "PerformanceObserver(function (list) {"
      " list.getEntries().forEach(function (e) { window.__vistrelEnded.push([e.name,"
      " e.redirectEnd > 0 ? Math.round(e.fetchStart - e.startTime) : -1,"
      " Math.round(performance.timeOrigin + e.responseEnd)]); });"
      " }).observe({type: 'resource', buffered: true}); } catch (e) {}");
}

QString TRequestWatch::DrainScript() {
  return QStringLiteral(
      "(function () { var ended = window.__vistrelEnded || []; window.__vistrelEnded = [];"
      " return [window.__vistrelCreated || 0, ended]; })()");
}

}  // namespace vistrel
