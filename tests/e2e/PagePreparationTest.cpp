// vistrel-batch's page preparation on each engine: a page of coloured bands, each changed by one
// option, and the thumbnail's pixels telling which options took effect.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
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

// Thin lines, closer than a CSS pixel apart across, drawn slanted.
constexpr char kFineLinesPage[] = R"(<!doctype html>
<html><body style="margin: 0; background: #ffffff">
<svg width="1200" height="800" xmlns="http://www.w3.org/2000/svg"><g stroke="#000000"
  stroke-width="0.5"></g></svg>
<script>
  var group = document.querySelector('g');
  for (var i = 0; i < 400; ++i) {
    var line = document.createElementNS('http://www.w3.org/2000/svg', 'line');
    line.setAttribute('x1', 10 + i * 2.9); line.setAttribute('y1', 0);
    line.setAttribute('x2', 50 + i * 2.9); line.setAttribute('y2', 800);
    group.appendChild(line);
  }
</script></body></html>)";

// How much neighbouring pixels across differ, on average: higher is sharper.
double Sharpness(const QImage& picture) {
  // One byte a pixel, so a row can be read as plain uchar values. Rows may be padded, which is why
  // each is fetched by constScanLine.
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  qint64 sum = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    // Starts at 1 because each pixel is compared with the one on its left. A row of 0, 255, 0 adds
    // 255 + 255 = 510, which over its 3 pixels is 170.
    for (int x = 1; x < grey.width(); ++x) sum += std::abs(row[x] - row[x - 1]);
  }
  // The 64-bit width keeps the product from overflowing int. An empty picture gives 0 / 0, which
  // is NaN and fails a greater-than check.
  return double(sum) / (qint64{grey.width()} * grey.height());
}

class PagePreparation : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp before the server is made; gtest then leaves out the test body,
    // so server is never used while null.
    if (QString(GetParam()) == "chromium" && FindChromium().isEmpty())
      GTEST_SKIP() << "no system Chromium installed";
    Write("bands.html", kBandsPage);
    Write("lines.html", kFineLinesPage);
    // Has none of the elements the options name, so waiting for #late on it can only run out of
    // time.
    Write("plain.html", "<!doctype html><body style='background: #ffffff'></body>");
    // The page sets its own white body background; !important makes this one win whatever the
    // order of the sheets.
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

  // The time-out bounds the wait for an element that never comes; a loaded machine may take
  // most of a short one to load the page.
  int Run(QStringList arguments) {
    // The defaults come first so that a test can give an option again: the tests below pass a
    // second -o and find their files in that folder.
    arguments = QStringList{"--engine", GetParam(), "--format", "png", "--timeout", "15", "-o",
                            out.path()} + arguments;
    batch.start(VISTREL_BATCH_PROGRAM, arguments);
    // -1 stands for a run that did not end in time or crashed, and so differs from the exit codes
    // 0 and 1 the tests expect. After a time-out standardError keeps its earlier value.
    if (!batch.waitForFinished(180000)) return -1;
    standardError = batch.readAllStandardError();
    return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
  }

  // Members go in reverse order: a process still running is ended first, then the server, and the
  // folder it serves last.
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
  // The expected exit code is 1 because the plain page fails while the bands page succeeds.
  // #nothing matches no element, which must neither fail the entry nor stop the second --remove
  // from working.
  ASSERT_EQ(Run({"--css", root.filePath("page.css"), "--hide", "#ad", "--remove", "#nothing",
                 "--remove", "#gone", "--click", "#target", "--script", root.filePath("page.js"),
                 "--wait-for", "#late", list}),
            1)
      << standardError.constData();
  // Several pages at once: the rows come as the entries end.
  QList<TEntryResult> results = ReadResultsCsv(out.filePath("results.csv"));
  std::sort(results.begin(), results.end(),
            [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
  ASSERT_EQ(results.size(), 2);
  ASSERT_EQ(results[0].Outcome, TEntryOutcome::Good) << results[0].Reason.toStdString();
  EXPECT_EQ(results[1].Reason, "Timeout.") << "the element waited for never came";

  const QImage picture(out.filePath(results[0].File));
  ASSERT_FALSE(picture.isNull());
  // The 1200 x 800 page becomes a thumbnail of 598 x 398, so a point here lies at about twice its
  // place on the page: Y 150 is about 300, in the second band. Hiding keeps a band's space, while
  // removing moves the later ones up by 200.
  const struct {
    int Y;
    unsigned Rgb;
    const char* What;
  } kBands[] = {{50, 0x00ffff, "hidden: the style sheet's background shows through"},
                {150, 0x0000ff, "the removed band's place is taken by the next one"},
                {250, 0xffff00, "clicked"},
                {350, 0xff00ff, "coloured by the script, from the page's variable"}};
  // The mask drops the alpha byte. Colours can be compared exactly because PNG loses nothing and
  // the points lie mid-band, away from blended edges.
  for (const auto& band : kBands)
    EXPECT_EQ(picture.pixel(150, band.Y) & 0xFFFFFF, band.Rgb) << band.What;
  // About x 1100 on the page, inside the layer from 1000 to 1200 that the page adds 1.5 seconds
  // after its script runs.
  EXPECT_EQ(picture.pixel(550, 200) & 0xFFFFFF, 0xff8000u) << "waited for";
}

TEST_P(PagePreparation, AnElementIsCapturedAloneAndOneThatIsMissingLeavesTheWholePage) {
  for (const char* selector : {"#next", "#missing"}) {
    // The selector without its # names a folder for each run, so the count of files below sees one
    // run only.
    const QString folder = out.filePath(QString(selector).mid(1));
    // Exit code 0 for #missing as well: an element that is not found is no failure.
    ASSERT_EQ(Run({"--element", selector, "--no-report", "-o", folder,
                   server->UrlAt("bands.localhost", "/bands.html")}),
              0)
        << standardError.constData();
    const QStringList files = QDir(folder + "/Good").entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QImage picture(folder + "/Good/" + files[0]);
    if (QString(selector) == "#next") {
      EXPECT_EQ(picture.width(), 598);
      // The band is 1200 x 200, and 200 x 598 / 1200 is just under 100 rows; the whole page would
      // give 398.
      EXPECT_LT(picture.height(), 110) << "one band of 200 pixels, at half size";
      EXPECT_EQ(picture.pixel(1, 1) & 0xFFFFFF, 0x0000ffu);
      // Near the opposite corner, so the picture is the blue band from end to end, with nothing of
      // the grey one below it.
      EXPECT_EQ(picture.pixel(590, picture.height() - 2) & 0xFFFFFF, 0x0000ffu);
    } else {
      EXPECT_EQ(picture.size(), QSize(598, 398));
    }
  }
}

TEST_P(PagePreparation, APageDrawnAtTwiceThePixelsGivesASharperThumbnailOfTheSameSize) {
  // The lines stand 2.9 CSS pixels apart, about 1.4 in the thumbnail, so fine that detail lost in
  // drawing shows in the result.
  const QString page = server->UrlAt("lines.localhost", "/lines.html");
  QList<QImage> pictures;
  for (const char* factor : {"1", "2"}) {
    ASSERT_EQ(Run({"--scale-factor", factor, "--no-report", "-o", out.filePath(factor), page}), 0)
        << standardError.constData();
    const QStringList files = QDir(out.filePath(factor) + "/Good").entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    pictures << QImage(out.filePath(factor) + "/Good/" + files[0]);
  }
  EXPECT_EQ(pictures[0].size(), QSize(598, 398));
  EXPECT_EQ(pictures[1].size(), pictures[0].size());
  // Asks for a tenth more, so a slight difference in scaling does not pass as sharper.
  EXPECT_GT(Sharpness(pictures[1]), Sharpness(pictures[0]) * 1.1);
}

// The chromium runs are skipped by SetUp where no Chromium is found; the builtin ones need nothing
// installed.
INSTANTIATE_TEST_SUITE_P(Engines, PagePreparation, ::testing::Values("builtin", "chromium"));

}  // namespace
}  // namespace vistrel
