// The report server over real HTTP on the loopback: paging and search, one entry, files confined
// to the folder, and nothing but reading.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "cli/ReportServer.h"
#include "run/ResultsDatabase.h"

namespace vistrel {
namespace {

// Status stays 0 when no complete header block arrived, so a timeout or a dropped connection fails
// a comparison with any real status code.
struct TResponse {
  int Status = 0;
  QByteArray Head;
  QByteArray Body;
  // A body that is not a JSON object parses to an empty one, so a lookup in it gives a default
  // value and the comparison in the test fails.
  QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// One request written as it stands (so that a path keeps its ".."), its response read whole.
TResponse Exchange(quint16 port, const QByteArray& method, const QByteArray& target) {
  // The exchange is asynchronous underneath and made synchronous by a local event loop. The
  // handlers are connected before connectToHost, so no signal can be missed, and the loop ends on
  // a whole response, a disconnect or the timer.
  QTcpSocket socket;
  QByteArray received;
  QEventLoop loop;
  const auto whole = [&received] {
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return false;
    // Lowered in a copy, so that the header name is found however the server writes it, while the
    // received bytes stay as they are.
    const QByteArray head = received.left(end).toLower();
    const qsizetype length = head.indexOf("content-length: ");
    // Without a Content-Length the response counts as whole once its head has ended. Otherwise the
    // bytes after the four of the blank line must reach the length, whose digits start 16
    // characters on, past "content-length: ".
    return length < 0 || received.size() - end - 4 >=
                             head.mid(length + 16).split('\r').front().toLongLong();
  };
  QObject::connect(&socket, &QTcpSocket::connected, [&] {
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
  });
  // The response may come in several pieces, so they are gathered and the whole is judged again
  // after each one.
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
    received += socket.readAll();
    if (whole()) loop.quit();
  });
  // A server that closes the connection ends the wait too, and what has come by then is still
  // parsed below.
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);  // a server that never answers fails below
  socket.connectToHost(QHostAddress::LocalHost, port);
  loop.exec();
  TResponse response;
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end < 0) return response;
  response.Head = received.left(end);
  // "HTTP/1.1 " takes nine characters, so the three digits of the code start at index 9: "HTTP/1.1
  // 404 Not Found" gives 404.
  response.Status = received.mid(9, 3).toInt();
  response.Body = received.mid(end + 4);
  return response;
}

TEntryResult Entry(int line, const QString& host, TEntryOutcome outcome, int status) {
  TEntryResult r;
  r.Line = line;
  r.Entry = host;
  r.Url = "http://" + host + "/";
  r.Outcome = outcome;
  r.HttpStatus = status;
  r.Reason = outcome == TEntryOutcome::Good ? "Completed." : "Failed";
  return r;
}

// Every test gets a fresh folder with two result databases, one picture and a server of its own.
// Only the application object is shared between them.
class ReportServer : public ::testing::Test {
 protected:
  // Qt allows one application object at a time, so an existing one is reused. QCoreApplication
  // keeps a reference to argc and the pointer argv for as long as it lives, hence the statics, and
  // the object is left in place for later suites.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "cli_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);
    }
  }

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // Two shards of a run still going: lines interleave across the files.
    TResultsDatabase first(folder.filePath("results-0-of-2.sqlite"));
    TResultsDatabase second(folder.filePath("results-1-of-2.sqlite"));
    for (int line = 1; line <= 40; ++line) {
      // The paging test counts on this pattern. Multiples of 5 fail with 404, eight of the forty;
      // multiples of 4 are named "Parked", ten of them; only 20 and 40 are both. Odd lines go to
      // the first shard and even ones to the second.
      const bool failed = line % 5 == 0;
      const QString host = (line % 4 == 0 ? QStringLiteral("Parked-%1.example") : QStringLiteral("site-%1.example")).arg(line);
      (line % 2 ? first : second)
          .Append(Entry(line, host, failed ? TEntryOutcome::Failed : TEntryOutcome::Good,
                        failed ? 404 : 200));
    }
    QDir(folder.path()).mkpath("Good");
    // The blank in the name makes a request for this file depend on percent-decoding.
    QFile thumbnail(folder.filePath("Good/a b.jpg"));
    ASSERT_TRUE(thumbnail.open(QIODevice::WriteOnly));
    thumbnail.write("jpeg");
    thumbnail.close();
    server = std::make_unique<TReportServer>(folder.path());
    // Port 0 lets the system pick a free one, so test runs side by side do not collide. The port
    // actually taken is returned, and 0 means that listening failed.
    port = server->listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(port, 0);
  }

  // Keeps the order of the page, so comparing the lists checks the sorting as well as the
  // selection.
  QList<int> Lines(const QJsonObject& page) {
    QList<int> lines;
    for (const QJsonValue& entry : page.value("entries").toArray())
      lines << entry.toObject().value("line").toInt();
    return lines;
  }

  // Declared before the server, so it is destroyed after it: the server is gone by the time the
  // folder is removed.
  QTemporaryDir folder;
  std::unique_ptr<TReportServer> server;
  quint16 port = 0;
};

TEST_F(ReportServer, ListsEntriesOfEveryShardByLineAPageAtATime) {
  const struct {
    const char* query;
    qint64 total;
    QList<int> lines;
  } cases[] = {
      {"limit=3", 40, {1, 2, 3}},
      {"offset=38&limit=5", 40, {39, 40}},
      {"search=PARKED&limit=3", 10, {4, 8, 12}},
      {"outcome=Failed&offset=1&limit=2", 8, {10, 15}},
      {"status=4&search=parked", 2, {20, 40}},
      {"search=%27%20OR%201%3D1%20--", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const TResponse response = Exchange(port, "GET", QByteArray("/api/entries?") + c.query);
    ASSERT_EQ(response.Status, 200) << response.Body.constData();
    EXPECT_EQ(response.Json().value("total").toInteger(), c.total);
    EXPECT_EQ(Lines(response.Json()), c.lines);
  }
  const TResponse one = Exchange(port, "GET", "/api/entries/8");
  ASSERT_EQ(one.Status, 200);
  EXPECT_EQ(one.Json().value("entry").toString(), "Parked-8.example");
  EXPECT_EQ(one.Json().value("http_status").toInt(), 200);
  // A well-formed request for an unknown line is 404, while a query value out of range or not a
  // number is 400.
  EXPECT_EQ(Exchange(port, "GET", "/api/entries/99").Status, 404);
  EXPECT_EQ(Exchange(port, "GET", "/api/entries?limit=0").Status, 400);
  EXPECT_EQ(Exchange(port, "GET", "/api/entries?offset=x").Status, 400);
}

TEST_F(ReportServer, ServesFilesOfTheFolderOnlyAndOnlyReadsThem) {
  const TResponse thumbnail = Exchange(port, "GET", "/Good/a%20b.jpg");
  EXPECT_EQ(thumbnail.Status, 200);
  EXPECT_EQ(thumbnail.Body, "jpeg");
  EXPECT_TRUE(thumbnail.Head.contains("image/jpeg"));
  const TResponse head = Exchange(port, "HEAD", "/Good/a%20b.jpg");
  EXPECT_EQ(head.Status, 200);
  EXPECT_TRUE(head.Body.isEmpty());

  // The file lies in a second temporary folder, and two links inside the served one lead to it:
  // one to the file itself, one to its directory.
  QTemporaryDir outside;
  QFile secret(outside.filePath("secret.txt"));
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("secret");
  secret.close();
  ASSERT_TRUE(QFile::link(secret.fileName(), folder.filePath("link.txt")));
  ASSERT_TRUE(QFile::link(outside.path(), folder.filePath("linked")));
  const QByteArray up = "/../" + QDir(folder.path()).relativeFilePath(secret.fileName()).toUtf8();
  // All of these get the answer of a missing file. "/Good" does exist, but as a directory, and is
  // neither listed nor served.
  for (const QByteArray& path : {QByteArray("/link.txt"), QByteArray("/linked/secret.txt"), up,
                                 "/Good/..%2F..%2F" + up.mid(4), QByteArray("/Good"),
                                 QByteArray("/results-0-of-2.sqlite/../../etc/passwd")}) {
    SCOPED_TRACE(path.constData());
    const TResponse response = Exchange(port, "GET", path);
    EXPECT_EQ(response.Status, 404);
    // Checked beside the status, since a 404 could still carry the content of the file.
    EXPECT_FALSE(response.Body.contains("secret"));
  }
  for (const QByteArray method : {"POST", "PUT", "DELETE", "PATCH"}) {
    SCOPED_TRACE(method.constData());
    const TResponse response = Exchange(port, method, "/Good/a%20b.jpg");
    EXPECT_EQ(response.Status, 405);
    EXPECT_TRUE(response.Head.contains("Allow: GET, HEAD"));
  }
  // Read back from the disk, because the 405 answers alone do not show that PUT and DELETE left
  // the file as it was.
  QFile kept(folder.filePath("Good/a b.jpg"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "jpeg");
}

TEST(ServeArguments, ListenOnTheLoopbackUnlessToldOtherwise) {
  const auto plain = ParseServeArguments({"out"});
  ASSERT_TRUE(std::holds_alternative<TServeOptions>(plain));
  EXPECT_EQ(std::get<TServeOptions>(plain).Address, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(std::get<TServeOptions>(plain).Folder, "out");
  const auto bound = ParseServeArguments({"out", "--bind", "0.0.0.0", "--port", "9000"});
  ASSERT_TRUE(std::holds_alternative<TServeOptions>(bound));
  EXPECT_EQ(std::get<TServeOptions>(bound).Address, QHostAddress(QHostAddress::AnyIPv4));
  EXPECT_EQ(std::get<TServeOptions>(bound).Port, 9000);
  // In turn: no folder, a port above 65535, a host name where an address is needed, an option
  // without its value, and a second folder.
  for (const QStringList& wrong : {QStringList{}, {"out", "--port", "70000"},
                                   {"out", "--bind", "example.com"}, {"out", "--port"},
                                   {"out", "other"}}) {
    EXPECT_TRUE(std::holds_alternative<QString>(ParseServeArguments(wrong))) << wrong.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace vistrel
