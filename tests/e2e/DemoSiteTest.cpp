// The window program at its default speed settings on the bundled example site, started as the
// demo starts it: every thumbnail it writes must equal, byte for byte, the one recorded in
// demo-thumbnails.sha256. A change to how pages are loaded, waited for or drawn that alters a
// single pixel of the window's output shows here.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "FixtureServer.h"
#include "OutputFolder.h"

namespace vistrel {
namespace {

using testing::FixtureServer;
using testing::RefusedPort;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "Good/index.html.jpg" -> SHA-256 in hex, for every file of Good and Failed under folder.
QMap<QString, QString> ThumbnailHashes(const QString& folder) {
  QMap<QString, QString> hashes;
  for (const char* subfolder : {"Good", "Failed"}) {
    const QDir dir(folder + '/' + subfolder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
      hashes.insert(QStringLiteral("%1/%2").arg(subfolder, name),
                    QCryptographicHash::hash(ReadAll(dir.filePath(name)),
                                             QCryptographicHash::Sha256)
                        .toHex());
    }
  }
  return hashes;
}

// The recorded hashes, in the form sha256sum writes: "<hex>  <Good/name>".
QMap<QString, QString> RecordedHashes() {
  QMap<QString, QString> hashes;
  for (const QByteArray& line : ReadAll(VISTREL_DEMO_HASHES).split('\n')) {
    const qsizetype gap = line.indexOf("  ");
    if (gap > 0) hashes.insert(QString::fromUtf8(line.mid(gap + 2)), QString::fromUtf8(line.left(gap)));
  }
  return hashes;
}

QString HashLines(const QMap<QString, QString>& hashes) {
  QString lines;
  for (auto it = hashes.begin(); it != hashes.end(); ++it) lines += it.value() + "  " + it.key() + '\n';
  return lines;
}

TEST(DemoSite, WindowAtItsDefaultsWritesTheRecordedThumbnails) {
  const QString examples = QStringLiteral(VISTREL_EXAMPLES_DIR);
  FixtureServer server(examples + "/site");
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  ASSERT_TRUE(QDir().mkpath(out));

  const QString base = server.UrlAt("example-site.localhost", "");
  QByteArray domains = ReadAll(examples + "/domains.txt.in");
  domains.replace("@BASE@", base.toUtf8())
      .replace("@REFUSED_PORT@", QByteArray::number(RefusedPort()));
  ASSERT_TRUE(WriteAll(out + "/domains.txt", domains));
  QByteArray settings = ReadAll(examples + "/vistrel.ini.in");
  settings.replace("@OUT@", out.toUtf8()).replace("@EXAMPLES@", examples.toUtf8());
  ASSERT_TRUE(WriteAll(out + "/vistrel.ini", settings));

  QProcess vistrel;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
  vistrel.setProcessEnvironment(environment);
  vistrel.start(VISTREL_PROGRAM, {"-start", "-config", out + "/vistrel.ini"});
  ASSERT_TRUE(vistrel.waitForStarted(10000));
  // "Close on complete" is set: the program ends by itself once the list is done.
  const bool ended = vistrel.waitForFinished(540000);
  if (!ended) {
    vistrel.kill();
    vistrel.waitForFinished(10000);
  }
  ASSERT_TRUE(ended);
  ASSERT_EQ(vistrel.exitCode(), 0) << vistrel.readAllStandardError().toStdString();

  const QMap<QString, QString> written = ThumbnailHashes(out);
  EXPECT_EQ(HashLines(written).toStdString(), HashLines(RecordedHashes()).toStdString());
}

}  // namespace
}  // namespace vistrel
