// The capture's cost, stage by stage, on pages of the example site drawn by the real engine:
// a 1200 x 800 article at 50 % JPEG 90, and a tall page (about 3500 px) captured whole with
// AutoHeight. The peer is libvips doing the crop, shrink and encode on the same pixels.
// Pages come from the fixture server on 127.0.0.1. Run headless: QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineHost.h"
#include "FixtureServer.h"
#include "browser/EngineEnvironment.h"
#include "capture/PageCapture.h"
#include "imaging/Shrink.h"
#include "imaging/ThumbnailImage.h"
#include "imaging/Trim.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

using testing::EngineHost;
using testing::FixtureServer;

// Times a thumbnail capture whole and in pieces over two scenarios, next to libvips on the same
// pixels. For each scenario main has Prepare load the page in its own host, run one capture so the
// panel gets its final size, and store the drawing in scenario.page; Register then queues the
// benchmarks with pointers to the host, scenario and watermark. Nothing is timed until
// RunSpecifiedBenchmarks, so those objects must stay alive and in place in main until then. The
// stage benchmarks make their input from scenario.page ahead of their loops, so none depends on
// another having run.
constexpr int kPercent = 50;
constexpr int kJpegQuality = 90;

// Prepare fills page, and main then extends name with the size drawn; after that the benchmarks
// treat a scenario as read-only.
struct Scenario {
  std::string name;
  QString path;
  bool autoHeight;
  TBitmap page;  // the engine's drawing at the panel's size
};

TJPEGImage MakeEncoder() {
  TJPEGImage jpeg;
  jpeg.CompressionQuality = kJpegQuality;
  return jpeg;
}

// Prepare and both capture benchmarks grab through this one call, so their arguments differ only
// by scenario and cannot drift apart.
void Grab(TPageCapture& capture, TJPEGImage& jpeg, const Scenario& scenario,
          const TBitmap& watermark) {
  capture.GrabThumbnail(&jpeg, QString(), false, kPercent, 0, 0, false, false, scenario.autoHeight,
                        &watermark);
}

// Shared by both capture benchmarks, so the gap between their figures comes from the drawing and
// not from the watermark's place.
TWatermarkSettings WatermarkAtBottomRight() {
  TWatermarkSettings settings;
  settings.HAlign = 2;
  settings.VAlign = 2;
  return settings;
}

// A browser whose page is already drawn: DrawDocument is a copy of the engine's pixels.
class DrawnPage final : public IWebBrowser, public IBrowserPanel {
 public:
  // Keeps a reference, not a copy: the bitmap must outlive this object.
  explicit DrawnPage(const TBitmap& page) : page_(page) {}

  void Navigate2(const TNavigateRequest&) override {}
  int ReadyState() override { return 4; }
  bool HasDocument() override { return true; }
  // Whatever the script asks, the answer is the page's height less 16, such as 784 for a page of
  // 800.
  int ReadPageInteger(const QString&) override { return page_.Height() - 16; }
  void WritePageValue(const QString&, const QString&) override {}
  bool DrawDocument(TBitmap& target) override {
    // Copies the page's byte count without looking at the target's size, so the target must have
    // the width and height reported below.
    std::memcpy(target.Bits(), page_.Bits(), page_.Bytes());
    return true;
  }
  int Width() override { return page_.Width(); }
  int Height() override { return page_.Height(); }
  void SetUserAgent(const QString&) override {}
  QString UserAgent() const override { return {}; }
  QString Url() const override { return {}; }
  QString PageFailure() const override { return {}; }

  int Width() const override { return page_.Width(); }
  int Height() const override { return page_.Height(); }
  // A new size is ignored, which keeps the reported one equal to the bitmap's, as the copy in
  // DrawDocument needs.
  void SetWidth(int) override {}
  void SetHeight(int) override {}

 private:
  const TBitmap& page_;
};

// Repeats the first stage untimed, to give the shrink, watermark and encode benchmarks a realistic
// input.
TBitmap Cropped(const Scenario& scenario) {
  TBitmap working = scenario.page;
  TRect rect = CropRectangle(working.Width(), working.Height(), false);
  TrimBackground(working, rect, scenario.autoHeight, false);
  return CopyRect(working, rect);
}

TBitmap Shrunk(const TBitmap& source) {
  // Integer division rounds down: 1196 x 796 becomes 598 x 398, and a width of 1197 would become
  // 598 as well.
  TBitmap thumbnail(source.Width() * kPercent / 100, source.Height() * kPercent / 100);
  ShrinkBitmap(source, thumbnail);
  return thumbnail;
}

// The whole capture on the real engine, its drawing included.
void Capture(benchmark::State& state, EngineHost* host, const Scenario* scenario,
             const TBitmap* watermark) {
  const TWatermarkSettings settings = WatermarkAtBottomRight();
  // The two callbacks are stubs, one doing nothing and one answering false, so no time spent in
  // them enters the figures.
  TPageCapture capture(
      host->Browser(), *host, [](unsigned) {}, [] { return false; }, settings);
  TJPEGImage jpeg = MakeEncoder();
  for (auto _ : state) {
    Grab(capture, jpeg, *scenario, *watermark);
    benchmark::DoNotOptimize(jpeg.SaveToMemory());
  }
}

void Draw(benchmark::State& state, EngineHost* host) {
  // Allocated once at the panel's present size, so the loop times the drawing and not the
  // allocation.
  TBitmap target(host->Browser().Width(), host->Browser().Height());
  for (auto _ : state) benchmark::DoNotOptimize(host->Browser().DrawDocument(target));
}

// Everything after the drawing: the capture's own cost.
void CaptureWithoutDraw(benchmark::State& state, const Scenario* scenario,
                        const TBitmap* watermark) {
  DrawnPage browser(scenario->page);
  const TWatermarkSettings settings = WatermarkAtBottomRight();
  TPageCapture capture(
      browser, browser, [](unsigned) {}, [] { return false; }, settings);
  TJPEGImage jpeg = MakeEncoder();
  for (auto _ : state) {
    Grab(capture, jpeg, *scenario, *watermark);
    benchmark::DoNotOptimize(jpeg.SaveToMemory());
  }
}

void CropTrim(benchmark::State& state, const Scenario* scenario) {
  TBitmap page = scenario->page;
  for (auto _ : state) {
    // Built anew each round because the trim changes it in place; a kept rectangle would start the
    // next round already trimmed.
    TRect rect = CropRectangle(page.Width(), page.Height(), false);
    TrimBackground(page, rect, scenario->autoHeight, false);
    benchmark::DoNotOptimize(CopyRect(page, rect).Bits());
  }
}

void Shrink(benchmark::State& state, const Scenario* scenario) {
  const TBitmap cropped = Cropped(*scenario);
  // The same size as Shrunk computes, but allocated ahead of the loop so that only the filter is
  // timed.
  TBitmap thumbnail(cropped.Width() * kPercent / 100, cropped.Height() * kPercent / 100);
  for (auto _ : state) {
    ShrinkBitmap(cropped, thumbnail);
    benchmark::DoNotOptimize(thumbnail.Bits());
  }
}

void Watermark(benchmark::State& state, const Scenario* scenario, const TBitmap* watermark) {
  TBitmap thumbnail = Shrunk(Cropped(*scenario));
  for (auto _ : state) {
    // Blends onto the same thumbnail every round: the pixels move towards the watermark, but no
    // copy of the thumbnail is timed.
    DrawWatermark(thumbnail, *watermark, TAlign::End, TAlign::End, 10, 10, kNoColor, 0.5f);
    benchmark::DoNotOptimize(thumbnail.Bits());
  }
}

void Encode(benchmark::State& state, const Scenario* scenario) {
  TJPEGImage jpeg = MakeEncoder();
  // The encoder receives its picture before the loop, which leaves only the saving to be timed.
  jpeg.Assign(Shrunk(Cropped(*scenario)));
  for (auto _ : state) benchmark::DoNotOptimize(jpeg.SaveToMemory());
}

// The peer: libvips crops the frame, box-shrinks by 2 and encodes JPEG 90 from the same pixels.
void PeerVips(benchmark::State& state, const Scenario* scenario) {
  const TBitmap& page = scenario->page;
  for (auto _ : state) {
    // libvips borrows this memory instead of copying it, so the page must outlive the image, and
    // its rows must follow each other without padding.
    VipsImage* image = vips_image_new_from_memory(page.Bits(), page.Bytes(), page.Width(),
                                                  page.Height(), 3, VIPS_FORMAT_UCHAR);
    VipsImage* cropped = nullptr;
    VipsImage* shrunk = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    // Each call returns 0 on success, so the first failure stops the chain and leaves the later
    // pointers null. The crop and shrink only set up a pipeline; their pixels are computed while
    // the JPEG is saved. The factor 2.0 matches kPercent = 50 and has to change with it: 1200 x
    // 800 is cropped to 1196 x 796 and shrunk to 598 x 398.
    if (vips_extract_area(image, &cropped, 2, 2, page.Width() - 4, page.Height() - 4, nullptr) ||
        vips_shrink(cropped, &shrunk, 2.0, 2.0, nullptr) ||
        vips_jpegsave_buffer(shrunk, &buffer, &length, "Q", kJpegQuality, nullptr)) {
      state.SkipWithError(vips_error_buffer());
    }
    benchmark::DoNotOptimize(length);
    g_free(buffer);
    // g_free accepts null but g_object_unref does not, hence the checks for steps that were not
    // reached.
    if (shrunk != nullptr) g_object_unref(shrunk);
    if (cropped != nullptr) g_object_unref(cropped);
    g_object_unref(image);
  }
}

// Loads the scenario's page, sizes the panel as the capture would, and keeps the engine's drawing.
bool Prepare(EngineHost& host, const FixtureServer& server, Scenario& scenario,
             const TBitmap& watermark) {
  host.SetWidth(1200);
  host.SetHeight(800);
  if (!host.Open(server.Url(scenario.path))) return false;
  const TWatermarkSettings settings;
  TPageCapture capture(
      host.Browser(), host, [](unsigned) {}, [] { return false; }, settings);
  TJPEGImage jpeg = MakeEncoder();
  // The JPEG is thrown away; this run is for its effect on the panel, which AutoHeight may resize.
  // The size must therefore be read after it, not before.
  Grab(capture, jpeg, scenario, watermark);
  scenario.page.SetSize(host.Browser().Width(), host.Browser().Height());
  return host.Browser().DrawDocument(scenario.page);
}

// Arguments are taken by value and kept until the run, which is why callers pass pointers to
// hosts, scenarios and bitmaps.
template <typename Function, typename... Args>
void Register(const std::string& name, const Scenario& scenario, Function function, Args... args) {
  benchmark::RegisterBenchmark((name + "/" + scenario.name).c_str(), function, args...)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()  // libvips works on a thread of its own
      ->UseRealTime();
}

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
  using namespace vistrel;
  // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareEngineEnvironment();
  QApplication app(argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return EXIT_FAILURE;
  vips_concurrency_set(1);  // the capture runs on one thread; so does the peer
  vips_cache_set_max(0);    // every iteration does the whole work

  FixtureServer server(QStringLiteral(VISTREL_EXAMPLES "/site"));
  TBitmap watermark;
  if (!LoadWatermarkImage(watermark, QStringLiteral(VISTREL_EXAMPLES "/logo.png"), false, {}, {},
                          {})) {
    return EXIT_FAILURE;
  }
  Scenario scenarios[] = {{"page1200x800", "/article.html", false, {}},
                          {"autoHeight", "/tall.html", true, {}}};
  // One host per scenario, so each keeps its page and panel size for the drawing benchmarks.
  EngineHost hosts[std::size(scenarios)];
  for (std::size_t i = 0; i < std::size(scenarios); ++i) {
    Scenario& scenario = scenarios[i];
    if (!Prepare(hosts[i], server, scenario, watermark)) return EXIT_FAILURE;
    // Must follow Prepare, which finds the size, and precede Register, which copies the name. A
    // drawing of 1200 x 800 gives "EngineDraw/page1200x800/1200x800".
    scenario.name +=
        "/" + std::to_string(scenario.page.Width()) + "x" + std::to_string(scenario.page.Height());
    Register("EngineDraw", scenario, Draw, &hosts[i]);
    Register("CaptureWithEngine", scenario, Capture, &hosts[i], &scenario, &watermark);
    Register("CaptureWithoutDraw", scenario, CaptureWithoutDraw, &scenario, &watermark);
    Register("StageCropTrim", scenario, CropTrim, &scenario);
    Register("StageShrink", scenario, Shrink, &scenario);
    Register("StageWatermark", scenario, Watermark, &scenario, &watermark);
    Register("StageEncodeJpeg90", scenario, Encode, &scenario);
    Register("PeerVipsCropShrinkEncode", scenario, PeerVips, &scenario);
  }

  benchmark::Initialize(&argc, argv);
  // Initialize has removed the options it knows, so anything left is a mistake and ends the
  // program before a long run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vips_shutdown();
  return EXIT_SUCCESS;
}
