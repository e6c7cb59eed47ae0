// What goes with each page's requests, on each engine: a header, cookies, the dark colour scheme
// and a proxy with a login, seen by a server that is also the proxy and draws a band of the page
// green for each thing that arrived as it should.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "chromium/ChromiumProcess.h"

namespace vistrel {
namespace {

constexpr unsigned kGreen = 0x00ff00;

class PageRequests : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QString(GetParam()) == "chromium" && FindChromium().isEmpty())
      GTEST_SKIP() << "no system Chromium installed";
    server.start("python3", {VISTREL_REQUEST_ECHO, dir.filePath("requests.log")});
    ASSERT_TRUE(server.waitForReadyRead(10000));
    port = server.readLine().trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VISTREL_CHROMIUM_FLAGS",
                       "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE "
                       "localhost, EXCLUDE *.localhost\"");
    batch.setProcessEnvironment(environment);
  }

  void TearDown() override {
    server.kill();
    server.waitForFinished(5000);
  }

  // The thumbnail of address, made with options; null when the run failed.
  QImage Thumbnail(const QString& address, const QStringList& options) {
    const QString out = dir.filePath("out");
    batch.start(VISTREL_BATCH_PROGRAM, QStringList{"--engine", GetParam(), "--format", "png",
                                                   "--no-report", "-o", out} +
                                           options + QStringList{address});
    if (!batch.waitForFinished(180000) || batch.exitCode() != 0) {
      ADD_FAILURE() << batch.readAllStandardError().constData();
      return {};
    }
    const QStringList files = QDir(out + "/Good").entryList(QDir::Files);
    return files.size() == 1 ? QImage(out + "/Good/" + files[0]) : QImage();
  }

  // The server's log: one object per request.
  QList<QJsonObject> Requests() const {
    QFile log(dir.filePath("requests.log"));
    QList<QJsonObject> requests;
    if (!log.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : log.readAll().split('\n'))
      if (!line.isEmpty()) requests << QJsonDocument::fromJson(line).object();
    return requests;
  }

  QTemporaryDir dir;
  QProcess server;
  QProcess batch;
  QByteArray port;
};

TEST_P(PageRequests, HeaderCookiesAndDarkSchemeReachThePageAndItsResources) {
  const QImage picture =
      Thumbnail("http://echo.localhost:" + port + "/bands",
                {"--dark", "--header", "X-Vistrel-Test: kept: as sent", "--cookie", "flavour=oat",
                 "--cookie", "other=1; domain=elsewhere.localhost; path=/"});
  ASSERT_FALSE(picture.isNull());
  const struct {
    int Y;
    const char* What;
  } kBands[] = {{50, "the header"}, {150, "the page's own cookie, not another host's"},
                {250, "the dark colour scheme"}};
  for (const auto& band : kBands)
    EXPECT_EQ(picture.pixel(100, band.Y) & 0xFFFFFF, kGreen) << band.What;
  const QList<QJsonObject> requests = Requests();
  const bool resourceHadHeader = std::any_of(requests.begin(), requests.end(), [](auto& r) {
    return r["path"] == "/pixel.png" && r["header"] == "kept: as sent";
  });
  EXPECT_TRUE(resourceHadHeader) << "a resource of the page carries the header too";
}

TEST_P(PageRequests, PagesGoThroughTheProxyWhichGetsItsLogin) {
  // A name no resolver knows: only the proxy can serve it.
  const QImage picture =
      Thumbnail("http://through-proxy.test/bands",
                {"--proxy", "http://user:secret@127.0.0.1:" + port, "--allow-internal",
                 "--header", "X-Vistrel-Test: kept: as sent"});
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.pixel(100, 50) & 0xFFFFFF, kGreen);
  const QList<QJsonObject> requests = Requests();
  ASSERT_FALSE(requests.isEmpty());
  for (const QJsonObject& request : requests)
    EXPECT_TRUE(request["proxied"].toBool()) << request["path"].toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, PageRequests, ::testing::Values("builtin", "chromium"));

}  // namespace
}  // namespace vistrel
