// vistrel_fixture_server [--port N] [--log FILE] [--tls CERT KEY] [DOCROOT]
// Serves DOCROOT and the test pages on 127.0.0.1, one event loop, no request blocking another.
// Prints "PORT n" once listening, then "TLS n" when it also serves HTTPS with the PEM
// certificate chain CERT and key KEY; logs "METHOD target<TAB>User-Agent" per request.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <optional>

#include "FixturePages.h"

namespace vistrel::fixture {
namespace {

constexpr qsizetype kMaxHead = 64 * 1024;

QByteArray Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Gets the head without its closing blank line. A request line that is not three parts, or a
// target that does not start with "/", gives nullopt, which the caller answers with 400.
std::optional<Request> ParseHead(const QByteArray& head) {
  const QList<QByteArray> lines = head.split('\n');
  // Splitting at '\n' leaves a '\r' on each line; trimmed() drops it here and on the header value
  // below.
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[1].startsWith('/')) return std::nullopt;
  Request request;
  request.method = requestLine[0];
  request.target = requestLine[1];
  // The made-up host only completes the URL so that QUrl can split it. For "/a%20b?x=1" the path
  // becomes "/a b", while target keeps the escape for the log.
  const QUrl url(QStringLiteral("http://fixture") + QString::fromLatin1(request.target));
  if (!url.isValid()) return std::nullopt;
  request.path = url.path(QUrl::FullyDecoded);
  request.query = QUrlQuery(url);
  for (const QByteArray& line : lines.mid(1)) {
    const qsizetype colon = line.indexOf(':');
    // Header names are compared in lower case because HTTP ignores their case. If the header is
    // repeated, the last one wins.
    if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
      request.userAgent = line.mid(colon + 1).trimmed();
  }
  return request;
}

// The PEM files of a TLS listener, or none.
std::optional<QSslConfiguration> TlsConfiguration(const QString& certPath, const QString& keyPath) {
  QFile certFile(certPath);
  QFile keyFile(keyPath);
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll());
  // Only an RSA key is read; another kind gives a null key and so no configuration.
  const QSslKey key(keyFile.readAll(), QSsl::Rsa);
  if (chain.isEmpty() || key.isNull()) return std::nullopt;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain(chain);
  configuration.setPrivateKey(key);
  // Clients are not asked for a certificate of their own.
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

// One listener and its connections, plain or TLS depending on the QTcpServer passed in. Each
// connection carries one request: Accept collects the head, Log records it, Answer picks the
// response and Send writes it. All of it runs from signals on the event loop, so a delayed or
// endless response holds up no other connection.
class Server : public QObject {
 public:
  Server(QString root, QFile* log, std::unique_ptr<QTcpServer> listener)
      : root_(std::move(root)), log_(log), listener_(std::move(listener)) {
    // With a QSslServer this signal comes once the handshake is done, whereas newConnection would
    // come before it.
    connect(listener_.get(), &QTcpServer::pendingConnectionAvailable, this, &Server::Accept);
  }

  bool Listen(quint16 port) { return listener_->listen(QHostAddress::LocalHost, port); }
  quint16 Port() const { return listener_->serverPort(); }

 private:
  void Accept() {
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // Shared by all readyRead calls of this socket: the bytes so far while a value is present,
      // nothing once the request has been dealt with. The connected lambda holds it, so it goes
      // with the socket.
      auto head = std::make_shared<std::optional<QByteArray>>(QByteArray());
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        if (!head->has_value()) return;  // answered, or waiting to answer
        QByteArray& received = **head;
        received.append(socket->readAll());
        const qsizetype end = received.indexOf("\r\n\r\n");
        // Up to 65536 bytes without a blank line mean waiting for more; one byte beyond that falls
        // through to the 400 below.
        if (end < 0 && received.size() <= kMaxHead) return;
        const std::optional<Request> request =
            end < 0 ? std::nullopt : ParseHead(received.left(end));
        // Has to follow ParseHead, since received refers to the bytes dropped here. Later input
        // then stops at the first check.
        head->reset();
        if (!request) {
          Send(socket, fixture::Response{false, 0, 400, "text/plain", {}, "Bad request"});
          return;
        }
        // Logged before answering, so a client that has its response can already find the request
        // in the log. A malformed request leaves no line.
        Log(*request);
        Answer(socket, *request);
      });
    }
  }

  void Log(const Request& request) {
    const QByteArray line = request.method + ' ' + request.target + '\t' + request.userAgent + '\n';
    log_->write(line);
    // Another process reads the file while this one runs, so a line must not stay in the buffer.
    log_->flush();
  }

  void Answer(QTcpSocket* socket, const Request& request) {
    Response response;
    // Test routes come first and hide a file of the same path.
    if (!AnswerTestRoute(request, response)) response = StaticFile(request.path);
    if (response.never) return;  // held open until the client gives up
    if (response.delayMs == 0) {
      Send(socket, response);
      return;
    }
    QPointer<QTcpSocket> guarded(socket);
    // The socket is the timer's context, so the call is dropped if the client leaves and the
    // socket is deleted first. The response is captured by value because this function has
    // returned by then.
    QTimer::singleShot(response.delayMs, socket, [this, guarded, response] {
      if (guarded) Send(guarded, response);
    });
  }

  // A file below the document root; anything that resolves outside it is refused.
  Response StaticFile(const QString& path) const {
    Response response;
    QString relative = path.endsWith('/') ? path + QStringLiteral("index.html") : path;
    const QFileInfo file(root_ + QDir::cleanPath(QStringLiteral("/") + relative));
    // Links are resolved here, and a missing file gives an empty string, which ends in 404.
    const QString canonical = file.canonicalFilePath();
    // The added '/' keeps a sibling out: with root "/srv/site", the file "/srv/site-old/a" does
    // not match. A folder asked for without its final slash is not a file and gives 404 too.
    if (root_.isEmpty() || relative.contains(QStringLiteral("..")) || canonical.isEmpty() ||
        !canonical.startsWith(root_ + '/') || !file.isFile()) {
      response.status = 404;
      response.body = "<h1>Not found</h1>";
      return response;
    }
    QFile content(canonical);
    if (!content.open(QIODevice::ReadOnly)) {
      response.status = 403;
      return response;
    }
    response.body = content.readAll();
    response.contentType = QMimeDatabase().mimeTypeForFile(canonical).name().toLatin1();
    return response;
  }

  static void Send(QTcpSocket* socket, const Response& response) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + Reason(response.status) + "\r\n";
    // An endless response has no length to announce; its body lasts as long as the connection.
    if (!response.endless)
      head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\nCache-Control: no-store\r\n";
    if (response.status != 204) head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + response.body);
    if (!response.endless) {
      // Closes only after the queued bytes have been written.
      socket->disconnectFromHost();
      return;
    }
    // The next piece once the client has taken most of the last; ends when the client goes.
    const QByteArray piece = response.body.repeated(16);
    // Each write that drains starts this check. With a body of 1000 bytes the piece is 16000,
    // added only while fewer than 16000 are queued, so the queue stays below 32000 however slow
    // the client is. An empty body makes an empty piece, and nothing follows the head.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, piece] {
      if (socket->bytesToWrite() < piece.size()) socket->write(piece);
    });
  }

  // Canonical, as the prefix test in StaticFile needs; empty when no folder is served.
  const QString root_;
  // Not owned. Both servers write to the same file, so it must outlive them.
  QFile* log_;
  std::unique_ptr<QTcpServer> listener_;
};

}  // namespace
}  // namespace vistrel::fixture

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // Zero lets the system pick a free port; PORT reports the one it chose.
  quint16 port = 0;
  QString logPath;
  QString root;
  QString certPath;
  QString keyPath;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      port = static_cast<quint16>(args[++i].toUShort());
    } else if (args[i] == "--tls" && i + 2 < args.size()) {
      certPath = args[++i];
      keyPath = args[++i];
    } else if (args[i] == "--log" && i + 1 < args.size()) {
      logPath = args[++i];
    } else {
      // A folder that does not exist becomes an empty root, so only the test pages are served.
      root = QFileInfo(args[i]).canonicalFilePath();
    }
  }

  QFile log(logPath);
  // Without --log, the request lines go to standard output along with the port lines. A named file
  // is appended to, keeping earlier lines.
  if (!(logPath.isEmpty() ? log.open(stdout, QIODevice::WriteOnly)
                          : log.open(QIODevice::WriteOnly | QIODevice::Append))) {
    std::fprintf(stderr, "cannot open the log\n");
    return 2;
  }
  vistrel::fixture::Server server(root, &log, std::make_unique<QTcpServer>());
  if (!server.Listen(port)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  std::printf("PORT %u\n", server.Port());
  std::unique_ptr<vistrel::fixture::Server> tlsServer;
  if (!certPath.isEmpty()) {
    const auto configuration = vistrel::fixture::TlsConfiguration(certPath, keyPath);
    if (!configuration) {
      std::fprintf(stderr, "cannot read the certificate or key\n");
      return 1;
    }
    auto listener = std::make_unique<QSslServer>();
    listener->setSslConfiguration(*configuration);
    tlsServer = std::make_unique<vistrel::fixture::Server>(root, &log, std::move(listener));
    // The TLS port is always picked by the system; --port concerns the plain listener alone.
    if (!tlsServer->Listen(0)) {
      std::fprintf(stderr, "cannot listen for TLS on 127.0.0.1\n");
      return 1;
    }
    std::printf("TLS %u\n", tlsServer->Port());
  }
  // Standard output is usually buffered in full when it is a pipe, so without this the parent
  // would wait for the port lines in vain.
  std::fflush(stdout);
  return app.exec();
}
