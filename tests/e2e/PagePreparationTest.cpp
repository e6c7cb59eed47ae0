// vistrel-batch's page preparation on each engine: a page of coloured bands, each changed by one
// option, and the thumbnail's pixels telling which options took effect.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "FixtureServer.h"
#include "chromium/ChromiumProcess.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

using testing::FixtureServer;

// Bands 200 pixels tall down a 1200 x 800 page; the last one comes late, on the right.
constexpr char kBandsPage[] = R"(<!doctype html>
<html><head><style>
  body { margin: 0; background: #ffffff; overflow: hidden }
  div { height: 200px }
</style>
<script>var pageColour = '#ff00ff';</script></head><body>
<div id="ad" style="background: #ff0000"></div>
<div id="gone" style="background: #00ff00"></div>
<div id="next" style="background: #0000ff"></div>
<div id="target" style="background: #808080" onclick="this.style.background = '#ffff00'"></div>
<div id="scripted" style="background: #000000"></div>
<script>
  setTimeout(function () {
    var late = document.createElement('div');
    late.id = 'late';
    late.style.cssText = 'position: fixed; top: 0; right: 0; width: 200px; height: 800px; ' +
                         'background: #ff8000';
    document.body.appendChild(late);
  }, 1500);
</script></body></html>)";

class PagePreparation : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (QString(GetParam()) == "chromium" && FindChromium().isEmpty())
      GTEST_SKIP() << "no system Chromium installed";
    Write("bands.html", kBandsPage);
    Write("plain.html", "<!doctype html><body style='background: #ffffff'></body>");
    Write("page.css", "body { background: #00ffff !important }");
    // Runs as the page's own script: it reads the page's variable.
    Write("page.js", "document.getElementById('scripted').style.background = pageColour;");
    server = std::make_unique<FixtureServer>(root.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VISTREL_CHROMIUM_FLAGS",
                       "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE "
                       "localhost, EXCLUDE *.localhost\"");
    batch.setProcessEnvironment(environment);
  }

  void Write(const QString& name, const QByteArray& text) {
    QFile file(root.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  int Run(QStringList arguments) {
    arguments = QStringList{"--engine", GetParam(), "--format", "png", "--timeout", "6", "-o",
                            out.path()} + arguments;
    batch.start(VISTREL_BATCH_PROGRAM, arguments);
    if (!batch.waitForFinished(180000)) return -1;
    standardError = batch.readAllStandardError();
    return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
  }

  QTemporaryDir root;
  QTemporaryDir out;
  std::unique_ptr<FixtureServer> server;
  QProcess batch;
  QByteArray standardError;
};

TEST_P(PagePreparation, EachOptionChangesItsPartOfThePage) {
  const QString list = out.filePath("list.txt");
  QFile file(list);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write((server->UrlAt("bands.localhost", "/bands.html") + '\n' +
              server->UrlAt("plain.localhost", "/plain.html") + '\n')
                 .toUtf8());
  file.close();
  ASSERT_EQ(Run({"--css", root.filePath("page.css"), "--hide", "#ad", "--remove", "#nothing",
                 "--remove", "#gone", "--click", "#target", "--script", root.filePath("page.js"),
                 "--wait-for", "#late", list}),
            1)
      << standardError.constData();
  const QList<TEntryResult> results = ReadResultsCsv(out.filePath("results.csv"));
  ASSERT_EQ(results.size(), 2);
  ASSERT_EQ(results[0].Outcome, TEntryOutcome::Good) << results[0].Reason.toStdString();
  EXPECT_EQ(results[1].Reason, "Timeout.") << "the element waited for never came";

  const QImage picture(out.filePath(results[0].File));
  ASSERT_FALSE(picture.isNull());
  const struct {
    int Y;
    unsigned Rgb;
    const char* What;
  } kBands[] = {{50, 0x00ffff, "hidden: the style sheet's background shows through"},
                {150, 0x0000ff, "the removed band's place is taken by the next one"},
                {250, 0xffff00, "clicked"},
                {350, 0xff00ff, "coloured by the script, from the page's variable"}};
  for (const auto& band : kBands)
    EXPECT_EQ(picture.pixel(150, band.Y) & 0xFFFFFF, band.Rgb) << band.What;
  EXPECT_EQ(picture.pixel(550, 200) & 0xFFFFFF, 0xff8000u) << "waited for";
}

INSTANTIATE_TEST_SUITE_P(Engines, PagePreparation, ::testing::Values("builtin", "chromium"));

}  // namespace
}  // namespace vistrel
