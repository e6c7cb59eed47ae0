#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <utility>
#include <vector>

#include "core/WebBrowser.h"

namespace vistrel {

// The subresource requests one page has in flight, to tell how long its network has been quiet,
// the page's own user agent and the user's headers on each of its requests, and how many
// requests the page made.
//
// The engine reports when a request starts (to this interceptor, set on the page alone) but not
// when it ends. Ends come from the page's resource timing: CollectorScript, run in the page's
// own world as each document is created, collects the addresses of the resources that finished,
// and the page hands them to Ended after running DrainScript. A start is matched with an end
// of the same address; the requests of a document that went (a navigation) are dropped once
// the document after it answers. A redirect's next address is a request of its own, matched by
// when it started. Limits: requests that never get a timing entry (a network failure, a beacon,
// a resource of a sub-frame's document) or whose redirect the page may not see (to another
// origin) are taken as ended once they have been in flight for kUnmatchedMs; a request that really
// lasts longer counts as ended then too. The main document is not counted here: its load is.
class TRequestWatch final : public QWebEngineUrlRequestInterceptor {
 public:
  static constexpr qint64 kUnmatchedMs = 5000;

  // Sent instead of the engine's own; empty keeps that.
  void SetUserAgent(const QByteArray& agent) { agent_ = agent; }
  // Sent besides, replacing the engine's own of the same names.
  void SetHeaders(const QList<TRequestHeader>& headers);

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

  // The documents that made the requests are gone: nothing is in flight from now.
  void Reset();
  // As Reset, and the counts of the page's requests start again.
  void NewNavigation();
  // An answer of DrainScript: the resources that finished, by address, in the document shown.
  // Requests that started before that document was created were its predecessor's, and are
  // gone with it.
  void Ended(const QVariant& drained);
  // Forgets the requests in flight for kUnmatchedMs or more.
  void Expire();

  bool Busy() const { return !inFlight_.empty(); }
  // When the last request in flight ended (or Reset).
  qint64 QuietSinceMs() const { return quietSinceMs_; }

  // The page's requests since NewNavigation, each counted once however often redirected.
  int Requests() const { return requests_; }
  // The addresses the main document was asked for since NewNavigation, redirects included.
  const QStringList& DocumentAddresses() const { return documentAddresses_; }

  // Told when a request starts.
  std::function<void()> OnStarted;

  static QString CollectorScript();
  // Its value: when the document was created, and the addresses collected since the last drain.
  static QString DrainScript();

 private:
  struct TRequest {
    QString url;
    qint64 startMs;
  };
  void DropStartedBefore(qint64 ms);
  void Tally(const QWebEngineUrlRequestInfo& info);

  QByteArray agent_;
  std::vector<std::pair<QByteArray, QByteArray>> headers_;
  std::vector<TRequest> inFlight_;
  qint64 quietSinceMs_ = 0;
  int requests_ = 0;
  QStringList documentAddresses_;
};

}  // namespace vistrel
