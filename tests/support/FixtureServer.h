#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace vistrel::testing {

// The fixture HTTP server as a child process on 127.0.0.1 and a free port, with its request
// log. Stopped (its own process, by PID) when this object goes.
class FixtureServer {
 public:
  struct LoggedRequest {
    QString method;
    QString target;  // path and query as requested
    QString userAgent;
  };

  // The PEM certificate chain and key of an HTTPS listener beside the plain one.
  struct Tls {
    QString certificate;
    QString key;
  };

  // docRoot: a folder to serve besides the test pages, or none.
  explicit FixtureServer(const QString& docRoot = QString(), const Tls& tls = {});
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  quint16 Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by pathAndQuery, which starts with "/".
  QString Url(const QString& pathAndQuery) const;
  // The same on another name of the loopback, e.g. "harbour.localhost".
  QString UrlAt(const QString& host, const QString& pathAndQuery) const;
  // "https://<host>:<TLS port>" followed by pathAndQuery; only with a Tls.
  QString TlsUrlAt(const QString& host, const QString& pathAndQuery) const;

  // Every request so far, oldest first; logged when it arrives, before it is answered.
  std::vector<LoggedRequest> Requests() const;
  // The requests whose target starts with prefix.
  std::vector<LoggedRequest> RequestsTo(const QString& prefix) const;

 private:
  QTemporaryDir logDir_;
  QProcess process_;
  quint16 port_ = 0;
  quint16 tlsPort_ = 0;
};

}  // namespace vistrel::testing
