#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace vistrel {

// What a page's engine learnt about the page shown since its last navigation. Unknown stays
// empty (texts, lists) or negative (counts): an engine fills only what it can observe.
struct TPageFacts {
  // At most this many console errors are kept word for word; all are counted.
  static constexpr int kConsoleErrorsKept = 5;

  QString Title;
  QStringList Redirects;  // the addresses the main document was redirected from, in order
  int HttpStatus = 0;     // of the main document's final response; 0 when unknown
  QString ContentType;
  QJsonObject Headers;    // of the main document's final response, name -> value
  QString ServerIp;
  QString TlsProtocol;  // "TLS 1.3"; empty for plain HTTP or when unknown
  QString TlsSubject;
  QString TlsIssuer;
  QStringList TlsNames;  // the certificate's subject alternative names
  QString TlsExpires;    // ISO 8601, UTC
  qint64 BytesReceived = -1;
  int Requests = -1;       // every request the page made, its main document's included
  int ConsoleErrors = -1;  // errors logged to the console, uncaught exceptions included
  QStringList FirstConsoleErrors;
  QString Engine;  // "builtin" or "chromium"
  QString EngineVersion;

  // Counts a console error, keeping its text while fewer than kConsoleErrorsKept are kept.
  void AddConsoleError(const QString& text) {
    ConsoleErrors = std::max(ConsoleErrors, 0) + 1;
    if (FirstConsoleErrors.size() < kConsoleErrorsKept) FirstConsoleErrors << text.left(500);
  }

  friend bool operator==(const TPageFacts&, const TPageFacts&) = default;
};

}  // namespace vistrel
