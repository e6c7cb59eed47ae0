/*
 * Answers HTTP requests from one output folder, and holds the command that starts the server.
 * ServeFolder parses the arguments, listens and then runs the event loop, which hands each request
 * to handleRequest. That turns away methods other than GET and HEAD, then sends paths under the
 * API prefix to the database queries and treats the rest as file names. No results are kept
 * between requests: databases and files are looked up anew each time, so a folder still being
 * filled shows its present state. Exceptions from a query become a JSON error with status 500.
 */
#include "cli/ReportServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QUrlQuery>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "cli/ExitStatus.h"
#include "run/ResultsQuery.h"

namespace vistrel {

namespace {

using TStatus = QHttpServerResponder::StatusCode;
using TMethod = QHttpServerRequest::Method;

// The most entries one request can ask for; a larger limit is refused with status 400, not cut
// down.
constexpr int kMaxLimit = 1000;
const QString kApi = QStringLiteral("/api/entries");

// Goes by the suffix alone, in either case. An unknown one gets the general binary type, and since
// answers carry "nosniff" a browser will not guess a better one.
QByteArray ContentType(const QString& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},   {"json", "application/json"},
      {"csv", "text/csv; charset=utf-8"},   {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},               {"png", "image/png"},
      {"webp", "image/webp"},               {"gif", "image/gif"},
      {"bmp", "image/bmp"}};
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const auto& [name, type] : kTypes) {
    if (suffix == QLatin1String(name)) return type;
  }
  return "application/octet-stream";
}

// Status, headers and, unless the request is HEAD, the body.
void Answer(QHttpServerResponder& responder, const QHttpServerRequest& request, TStatus status,
            const QByteArray& type, const QByteArray& body,
            const QByteArray& extraName = {}, const QByteArray& extraValue = {}) {
  responder.writeStatusLine(status);
  responder.writeHeader("Content-Type", type);
  // A HEAD request for a file passes the file's size as the extra header with an empty body;
  // without this test a second Content-Length of 0 would go out too.
  if (extraName != "Content-Length")
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  responder.writeHeader("Cache-Control", "no-store");
  if (!extraName.isEmpty()) responder.writeHeader(extraName, extraValue);
  // For HEAD the length above is still that of the body a GET would have brought.
  responder.writeBody(request.method() == TMethod::Head ? QByteArray() : body);
}

void AnswerJson(QHttpServerResponder& responder, const QHttpServerRequest& request,
                const QJsonObject& json, TStatus status = TStatus::Ok) {
  Answer(responder, request, status, "application/json",
         QJsonDocument(json).toJson(QJsonDocument::Compact));
}

void AnswerError(QHttpServerResponder& responder, const QHttpServerRequest& request,
                 TStatus status, const QString& message) {
  AnswerJson(responder, request, {{QStringLiteral("error"), message}}, status);
}

// Tells three cases apart: an absent key gives the fallback, a number in range gives itself, and
// anything else, an empty value included, gives nothing. The fallback is not held to the range, so
// an absent status comes back as -1, which no request can send.
std::optional<qint64> Number(const QUrlQuery& query, const QString& key, qint64 fallback,
                             qint64 least, qint64 most) {
  if (!query.hasQueryItem(key)) return fallback;
  bool ok = false;
  const qint64 value = query.queryItemValue(key, QUrl::FullyDecoded).toLongLong(&ok);
  if (!ok || value < least || value > most) return std::nullopt;
  return value;
}

std::optional<TResultsQuery> ListQuery(const QUrlQuery& query) {
  TResultsQuery list;
  // The upper bound leaves room to add the limit to the offset without overflowing 64 bits.
  const auto offset = Number(query, QStringLiteral("offset"), 0, 0, INT64_MAX / 2);
  const auto limit = Number(query, QStringLiteral("limit"), 100, 1, kMaxLimit);
  const auto status = Number(query, QStringLiteral("status"), -1, 0, 9);
  // One bad number refuses the whole query; it is not quietly replaced by its default.
  if (!offset || !limit || !status) return std::nullopt;
  list.Offset = *offset;
  list.Limit = static_cast<int>(*limit);
  list.StatusClass = static_cast<int>(*status);
  list.Search = query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded);
  list.Outcome = query.queryItemValue(QStringLiteral("outcome"), QUrl::FullyDecoded);
  return list;
}

// The caller has checked that path is either the prefix itself or the prefix followed by a slash;
// the code for a single entry relies on that.
void AnswerApi(QHttpServerResponder& responder, const QHttpServerRequest& request,
               const QString& path, const QStringList& databases) {
  if (path == kApi) {
    const std::optional<TResultsQuery> query = ListQuery(request.query());
    if (!query) {
      AnswerError(responder, request, TStatus::BadRequest,
                  QStringLiteral("offset, limit (1 to %1) and status (0 to 9) are whole numbers")
                      .arg(kMaxLimit));
      return;
    }
    const TResultsPage page = QueryResults(databases, *query);
    AnswerJson(responder, request,
               {{QStringLiteral("total"), page.Total},
                {QStringLiteral("offset"), query->Offset},
                {QStringLiteral("limit"), query->Limit},
                {QStringLiteral("entries"), page.Entries}});
    return;
  }
  bool ok = false;
  // Skips the prefix and its slash: "/api/entries/37" leaves "37". Text that is no number leaves
  // ok false and is answered like a line that has no entry, with 404.
  const qint64 line = path.mid(kApi.size() + 1).toLongLong(&ok);
  const std::optional<QJsonObject> entry = ok ? ResultAtLine(databases, line) : std::nullopt;
  if (entry) {
    AnswerJson(responder, request, *entry);
  } else {
    AnswerError(responder, request, TStatus::NotFound, QStringLiteral("No such entry"));
  }
}

// The file of folder a request's path names, or empty when it names none there: a path with a
// ".." part, or one whose real place (links followed) is outside the folder, names none.
QString FileInFolder(const QDir& folder, const QString& path) {
  // Dropping empty parts also drops leading slashes, so the joined name is relative;
  // QDir::filePath would return an absolute one unchanged, ignoring the folder.
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  if (parts.contains(QStringLiteral("..")) || path.contains(QChar(u'\0'))) return {};
  const QString file = parts.isEmpty() ? QStringLiteral("report.html") : parts.join(u'/');
  const QFileInfo info(folder.filePath(file));
  // Empty when nothing exists at that path, which the test below turns into "names none".
  const QString real = info.canonicalFilePath();
  const QString root = folder.canonicalPath();
  // The slash after root matters: for the folder "/srv/out", a file in "/srv/out-old" also begins
  // with "/srv/out".
  if (real.isEmpty() || !info.isFile() || !real.startsWith(root + u'/')) return {};
  // The resolved path is returned, so the file opened is the one just checked, and the content
  // type follows the name of a link's target.
  return real;
}

}  // namespace

TReportServer::TReportServer(const QString& folder, QObject* parent)
    : QAbstractHttpServer(parent), folder_(folder) {}

// Every path through here answers and returns true, which tells Qt that the request is dealt with.
bool TReportServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  if (request.method() != TMethod::Get && request.method() != TMethod::Head) {
    Answer(responder, request, TStatus::MethodNotAllowed, "text/plain; charset=utf-8",
           "Read only: GET and HEAD\n", "Allow", "GET, HEAD");
    return true;
  }
  // Decoded before any test, so that "%2e%2e" reaches FileInFolder as "..".
  const QString path = request.url().path(QUrl::FullyDecoded);
  try {
    // The slash keeps a name such as "/api/entries.html" out of the API; it is looked up as a
    // file.
    if (path == kApi || path.startsWith(kApi + u'/')) {
      AnswerApi(responder, request, path, ResultsDatabasesIn(folder_.path()));
      return true;
    }
    const QString file = FileInFolder(folder_, path);
    // Owned here until a GET hands it to the responder, which then deletes it; on the 404 and HEAD
    // branches it is closed and freed on return. An empty name is never opened, as the test below
    // stops first.
    auto content = std::make_unique<QFile>(file);
    if (file.isEmpty() || !content->open(QIODevice::ReadOnly)) {
      Answer(responder, request, TStatus::NotFound, "text/plain; charset=utf-8", "Not found\n");
    } else if (request.method() == TMethod::Head) {
      Answer(responder, request, TStatus::Ok, ContentType(file), QByteArray(), "Content-Length",
             QByteArray::number(content->size()));
    } else {
      // Streamed from the file: results.csv of a big run need not fit in memory.
      responder.write(content.release(),
                      {{"Content-Type", ContentType(file)},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Cache-Control", "no-store"}});
    }
  } catch (const std::exception& error) {
    // AnswerApi finishes its query before it writes anything, so a failed query can still be given
    // a status of its own.
    AnswerError(responder, request, TStatus::InternalServerError, QString::fromUtf8(error.what()));
  }
  return true;
}

void TReportServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  Answer(responder, request, TStatus::NotFound, "text/plain; charset=utf-8", "Not found\n");
}

std::variant<TServeOptions, QString> ParseServeArguments(const QStringList& arguments) {
  TServeOptions options;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool valued = argument == u"--port" || argument == u"--bind";
    // Checked before either option is read, so that stepping to the value below cannot run past
    // the end of the list.
    if (valued && i + 1 == arguments.size()) return argument + QStringLiteral(" takes a value");
    if (argument == u"--port") {
      bool ok = false;
      const int port = arguments[++i].toInt(&ok);
      // Port 0 is allowed: the system then picks a free port, and ServeFolder prints the one it
      // got.
      if (!ok || port < 0 || port > 65535) return QStringLiteral("--port takes 0 to 65535");
      options.Port = static_cast<quint16>(port);
    } else if (argument == u"--bind") {
      options.Address = QHostAddress(arguments[++i]);
      // QHostAddress parses literal addresses only, so a host name such as "localhost" ends here.
      if (options.Address.isNull()) return QStringLiteral("--bind takes an IP address");
    } else if (argument.startsWith(u'-') || !options.Folder.isEmpty()) {
      return QStringLiteral("unknown argument \"%1\"").arg(argument);
    } else {
      options.Folder = argument;
    }
  }
  if (options.Folder.isEmpty()) return QStringLiteral("no FOLDER given");
  return options;
}

int ServeFolder(const QStringList& arguments) {
  const auto parsed = ParseServeArguments(arguments);
  if (const auto* error = std::get_if<QString>(&parsed)) {
    std::fprintf(stderr, "vistrel-batch serve: %s\nUsage: vistrel-batch serve FOLDER [--port N] "
                         "[--bind ADDRESS]\n",
                 error->toLocal8Bit().constData());
    return kExitUsage;
  }
  const TServeOptions& options = std::get<TServeOptions>(parsed);
  if (!QFileInfo(options.Folder).isDir()) {
    std::fprintf(stderr, "vistrel-batch serve: no folder \"%s\"\n",
                 options.Folder.toLocal8Bit().constData());
    return kExitInputOutput;
  }
  TReportServer server(options.Folder);
  const quint16 port = server.listen(options.Address, options.Port);
  const QString address = options.Address.toString();
  // listen returns the port in use, so 0 means failure even when port 0 was asked for.
  if (port == 0) {
    std::fprintf(stderr, "vistrel-batch serve: cannot listen on %s port %u\n",
                 address.toLocal8Bit().constData(), options.Port);
    return kExitInputOutput;
  }
  const QString host = options.Address.protocol() == QAbstractSocket::IPv6Protocol
                           ? u'[' + address + u']'
                           : address;
  std::fprintf(stderr, "Serving %s at http://%s:%u/ (Ctrl-C ends)\n",
               QDir(options.Folder).absolutePath().toLocal8Bit().constData(),
               host.toLocal8Bit().constData(), port);
  // Blocks until the application quits; the server is a local object and lives just as long.
  return QCoreApplication::exec();
}

}  // namespace vistrel
