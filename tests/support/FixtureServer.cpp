/*
 * Runs the fixture server as a child process and turns its output into ports and request records.
 * The constructor blocks until the child has announced its ports on standard output, and the URL
 * builders then put those ports into addresses. The log file in the temporary folder is the other
 * channel: the child appends to it, and each query reads it again from the start.
 */
#include "FixtureServer.h"

#include <QFile>
#include <stdexcept>

namespace vistrel::testing {

namespace {

QString LogPath(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("requests.log")); }

}  // namespace

FixtureServer::FixtureServer(const QString& docRoot, const Tls& tls) {
  QStringList args{QStringLiteral("--log"), LogPath(logDir_)};
  if (!tls.certificate.isEmpty()) args << QStringLiteral("--tls") << tls.certificate << tls.key;
  if (!docRoot.isEmpty()) args << docRoot;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(VISTREL_FIXTURE_SERVER), args);
  const auto readPort = [this](const QByteArray& label) -> quint16 {
    QByteArray line;
    // A line can arrive in pieces, so reading goes on until the newline. Ten seconds without new
    // output, or the child's exit, ends the loop, and the label check then throws.
    while (!line.endsWith('\n') && (process_.canReadLine() || process_.waitForReadyRead(10000)))
      line += process_.readLine();
    if (!line.startsWith(label + ' ')) throw std::runtime_error("the fixture server did not start");
    return static_cast<quint16>(line.mid(label.size() + 1).trimmed().toUShort());
  };
  port_ = readPort("PORT");
  if (!tls.certificate.isEmpty()) tlsPort_ = readPort("TLS");
}

FixtureServer::~FixtureServer() {
  process_.kill();
  process_.waitForFinished(5000);
}

QString FixtureServer::Url(const QString& pathAndQuery) const {
  return UrlAt(QStringLiteral("127.0.0.1"), pathAndQuery);
}

QString FixtureServer::UrlAt(const QString& host, const QString& pathAndQuery) const {
  // pathAndQuery goes in last, so an escape such as %20 in it is not taken for a place marker.
  return QStringLiteral("http://%1:%2%3").arg(host).arg(port_).arg(pathAndQuery);
}

QString FixtureServer::TlsUrlAt(const QString& host, const QString& pathAndQuery) const {
  return QStringLiteral("https://%1:%2%3").arg(host).arg(tlsPort_).arg(pathAndQuery);
}

std::vector<FixtureServer::LoggedRequest> FixtureServer::Requests() const {
  std::vector<LoggedRequest> requests;
  QFile log(LogPath(logDir_));
  if (!log.open(QIODevice::ReadOnly)) return requests;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const qsizetype space = line.indexOf(' ');
    const qsizetype tab = line.indexOf('\t');
    // Skips the empty piece after the last newline and a line whose tab is not written yet. "GET
    // /tall<TAB>Qt" has its space at 3 and tab at 9, so the target is the 5 characters from 4.
    if (space < 0 || tab < space) continue;
    requests.push_back({QString::fromLatin1(line.left(space)),
                        QString::fromLatin1(line.mid(space + 1, tab - space - 1)),
                        QString::fromUtf8(line.mid(tab + 1))});
  }
  return requests;
}

std::vector<FixtureServer::LoggedRequest> FixtureServer::RequestsTo(const QString& prefix) const {
  std::vector<LoggedRequest> matching;
  for (LoggedRequest& request : Requests())
    if (request.target.startsWith(prefix)) matching.push_back(std::move(request));
  return matching;
}

}  // namespace vistrel::testing
