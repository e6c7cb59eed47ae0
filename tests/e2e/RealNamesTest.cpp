// The built program as a user on an ordinary machine starts it: no display, no platform chosen,
// no engine flags, and pages reached by host name (names under .localhost, which the engine maps
// to the loopback itself), over HTTPS with a certificate of a local authority trusted in the
// user's NSS database, and as users type URLs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "FixtureServer.h"
#include "LocalCertificates.h"
#include "OutputFolder.h"
#include "batch/DomainEntry.h"

namespace vistrel {
namespace {

using testing::FixtureServer;
using testing::LocalCertificates;

// The program's environment with nothing a test harness would add.
QProcessEnvironment UserEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                           "QTWEBENGINE_CHROMIUM_FLAGS", "XDG_CONFIG_HOME"})
    environment.remove(QLatin1String(name));
  environment.insert("HOME", home);
  return environment;
}

QString ThumbnailName(const QString& entry) {
  const TDomainEntry parsed = ParseDomainEntry(entry);
  return MakeThumbnailName(parsed.Host, parsed.Url, TNameMode::DomainPathDocument, true,
                           TOutputFormat::Png);
}

// The colour in the middle of a PNG thumbnail, as 0xRRGGBB, or -1 when it cannot be read.
qint64 MiddleColour(const QString& path) {
  const QImage image(path);
  if (image.isNull()) return -1;
  return image.pixel(image.width() / 2, image.height() / 2) & 0xffffff;
}

class RealNames : public ::testing::Test {
 protected:
  RealNames()
      : certificates(dir.path(), {"secure.localhost"}, "untrusted.localhost"),
        server(QString(), {certificates.ServerCertificate(), certificates.ServerKey()}),
        untrusted(QString(), {certificates.UntrustedCertificate(), certificates.UntrustedKey()}) {
    certificates.TrustIn(Home());
  }

  QString Home() const { return dir.filePath("home"); }
  QString Out() const { return dir.filePath("out"); }

  // Runs the program unattended over entries; returns its exit status.
  int RunBatch(const QStringList& entries) {
    const QString domains = dir.filePath("domains.txt");
    const QString settings = dir.filePath("vistrel.ini");
    Write(domains, entries.join('\n').toUtf8());
    Write(settings, "DomainsFile=" + domains.toUtf8() + "\r\nOutFolder=" + Out().toUtf8() +
                        "\r\nLoadTimeout=15\r\nCloseOnComplete=1\r\nOutFileName=3\r\n"
                        "IncludeQueryParams=1\r\nOutFormat=1\r\n");
    QDir().mkpath(Out());
    QProcess vistrel;
    vistrel.setProcessEnvironment(UserEnvironment(Home()));
    vistrel.start(VISTREL_PROGRAM, {"-config", settings, "-start"});
    if (!vistrel.waitForFinished(240000)) {
      vistrel.kill();
      vistrel.waitForFinished(10000);
      return -1;
    }
    standardError = vistrel.readAllStandardError();
    return vistrel.exitStatus() == QProcess::NormalExit ? vistrel.exitCode() : -2;
  }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir dir;
  LocalCertificates certificates;
  FixtureServer server;
  FixtureServer untrusted;
  QByteArray standardError;
};

TEST_F(RealNames, HostNamesHttpsAndTypedUrlsLoadWithoutADisplayOrFlags) {
  struct Case {
    QString entry;
    bool good;
    qint64 colour;  // in the middle of the thumbnail; -1: not checked
  } cases[] = {
      {server.UrlAt("harbour.localhost", "/solid/3366cc"), true, 0x3366cc},
      {server.UrlAt("harbour.localhost", "/status/404"), false, -1},
      {server.UrlAt("harbour.localhost",
                    "/redirect?to=" + server.UrlAt("quay.localhost", "/solid/cc6633")),
       true, 0xcc6633},
      {server.TlsUrlAt("secure.localhost", "/solid/33cc66"), true, 0x33cc66},
      {untrusted.TlsUrlAt("untrusted.localhost", "/solid/33cc66"), false, -1},
      {server.UrlAt("secure.localhost",
                    "/redirect?to=" + server.TlsUrlAt("secure.localhost", "/solid/6633cc")),
       true, 0x6633cc},
      {server.UrlAt("harbour.localhost", "\\solid\\cc3366"), true, 0xcc3366},
      {server.UrlAt(QString::fromUtf8("b\xc3\xbc"
                                      "cher.localhost"),
                    "/solid/66cc33"),
       true, 0x66cc33},
  };
  QStringList entries;
  for (const Case& c : cases) entries << c.entry;

  ASSERT_EQ(RunBatch(entries), 0) << standardError.toStdString();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    const QString path = Out() + (c.good ? "/Good/" : "/Failed/") + ThumbnailName(c.entry);
    ASSERT_TRUE(QFile::exists(path))
        << testing::Thumbnails(Out() + "/Good").join(", ").toStdString() << " | "
        << testing::Thumbnails(Out() + "/Failed").join(", ").toStdString();
    if (c.colour >= 0) {
      EXPECT_EQ(MiddleColour(path), c.colour);
    }
  }
  const auto files = [](const QString& folder) { return QDir(folder).entryList(QDir::Files); };
  EXPECT_EQ(files(Out() + "/Good").size() + files(Out() + "/Failed").size(),
            static_cast<qsizetype>(std::size(cases)));
  // The requests came by name, the backslashes turned into a path.
  bool sawPath = false;
  for (const auto& request : server.Requests()) sawPath |= request.target == "/solid/cc3366";
  EXPECT_TRUE(sawPath);
  // Nothing of the engine's start-up or of the platform clutters standard error.
  EXPECT_FALSE(standardError.contains("propagateSizeHints")) << standardError.toStdString();
  EXPECT_FALSE(standardError.contains("GL")) << standardError.toStdString();
}

}  // namespace
}  // namespace vistrel
