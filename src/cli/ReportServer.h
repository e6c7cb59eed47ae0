#pragma once

#include <QAbstractHttpServer>
#include <QDir>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <variant>

namespace vistrel {

// An output folder served read-only over HTTP, for a run still going or a shared folder of
// shards: its files (the report and its data, the thumbnails, results.csv) and a JSON API over
// its results databases:
//   /api/entries?offset=0&limit=100&search=TEXT&outcome=Good&status=4
//       {"total": N, "offset": 0, "limit": 100, "entries": [{column: value, ...}, ...]}
//   /api/entries/LINE    the entry of that line
// Only GET and HEAD are answered (any other method gets 405), and only files inside the folder:
// no "..", no link that leads out.
class TReportServer : public QAbstractHttpServer {
 public:
  explicit TReportServer(const QString& folder, QObject* parent = nullptr);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  QDir folder_;
};

// What "serve" was told: the folder, and where to listen (the loopback unless told otherwise).
struct TServeOptions {
  QString Folder;
  QHostAddress Address = QHostAddress(QHostAddress::LocalHost);
  quint16 Port = 8080;
};

// The options of the arguments after "serve", or what is wrong with them.
std::variant<TServeOptions, QString> ParseServeArguments(const QStringList& arguments);

// "serve FOLDER [--port N] [--bind ADDRESS]": serves FOLDER until the process is stopped.
// arguments: those after "serve". Returns the exit status.
int ServeFolder(const QStringList& arguments);

}  // namespace vistrel
