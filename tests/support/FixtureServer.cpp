#include "FixtureServer.h"

#include <QFile>
#include <stdexcept>

namespace vistrel::testing {

namespace {

QString LogPath(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("requests.log")); }

}  // namespace

FixtureServer::FixtureServer(const QString& docRoot) {
  QStringList args{QStringLiteral("--log"), LogPath(logDir_)};
  if (!docRoot.isEmpty()) args << docRoot;
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(VISTREL_FIXTURE_SERVER), args);
  QByteArray line;
  while (!line.endsWith('\n') && process_.waitForReadyRead(10000)) line += process_.readLine();
  if (!line.startsWith("PORT ")) throw std::runtime_error("the fixture server did not start");
  port_ = static_cast<quint16>(line.mid(5).trimmed().toUShort());
}

FixtureServer::~FixtureServer() {
  process_.kill();
  process_.waitForFinished(5000);
}

QString FixtureServer::Url(const QString& pathAndQuery) const {
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
}

std::vector<FixtureServer::LoggedRequest> FixtureServer::Requests() const {
  std::vector<LoggedRequest> requests;
  QFile log(LogPath(logDir_));
  if (!log.open(QIODevice::ReadOnly)) return requests;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const qsizetype space = line.indexOf(' ');
    const qsizetype tab = line.indexOf('\t');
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
