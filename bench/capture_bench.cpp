// The capture's own cost, stage by stage, for a 1200 x 800 page at 50 % JPEG 90 and for a
// 3000 px page captured whole (AutoHeight), against libvips doing the crop, shrink and encode.
// The engine's drawing is not part of this: the page comes from memory.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "browser/WebBrowser.h"
#include "imaging/PageCapture.h"
#include "imaging/Shrink.h"
#include "imaging/ThumbnailImage.h"
#include "imaging/Trim.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

constexpr int kPageWidth = 1200;
constexpr int kJpegQuality = 90;

// A page of white with a coloured header, lines of dark "text" and a gradient picture: enough
// structure that trimming stops where a page would and the encoder meets real detail.
TBitmap MakePage(int width, int height) {
  TBitmap page(width, height);
  std::uint32_t seed = 12345;
  const int contentBottom = height - 120;  // a white margin below the content, as pages have
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      TRGB pixel{255, 255, 255};
      if (y < 60) {
        pixel = TRGB{120, 60, 20};
      } else if (y < contentBottom && x >= 40 && x < 700 && (y / 12) % 2 == 0) {
        seed = seed * 1664525 + 1013904223;
        if ((seed >> 24) < 90) pixel = TRGB{30, 30, 30};
      } else if (y < contentBottom && x >= 760 && x < 1160 && (y / 300) % 2 == 0) {
        pixel = TRGB{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>(x + y)};
      }
      page.Pixel(x, y) = pixel;
    }
  }
  return page;
}

TBitmap MakeWatermark() {
  TBitmap mark(120, 40);
  for (int y = 0; y < mark.Height(); ++y)
    for (int x = 0; x < mark.Width(); ++x)
      mark.Pixel(x, y) = (x / 8 + y / 8) % 2 == 0 ? TRGB{0, 0, 0} : TRGB{255, 255, 255};
  return mark;
}

// A browser whose page is already drawn: DrawDocument is a copy.
class MemoryBrowser final : public IWebBrowser, public IBrowserPanel {
 public:
  explicit MemoryBrowser(const TBitmap& page) : page_(page) {}

  void Navigate2(const QString&, const QString&) override {}
  int ReadyState() override { return 4; }
  bool HasDocument() override { return true; }
  int ReadPageInteger(const QString&) override { return page_.Height() - 16; }
  void WritePageValue(const QString&, const QString&) override {}
  bool DrawDocument(TBitmap& target) override {
    std::memcpy(target.Bits(), page_.Bits(), page_.Bytes());
    return true;
  }
  int Width() override { return page_.Width(); }
  int Height() override { return page_.Height(); }
  void SetUserAgent(const QString&) override {}
  QString UserAgent() const override { return {}; }

  int Width() const override { return page_.Width(); }
  int Height() const override { return page_.Height(); }
  void SetWidth(int) override {}
  void SetHeight(int) override {}

 private:
  const TBitmap& page_;
};

// Args: page height, AutoHeight (rows trimmed).
void PageArgs(benchmark::internal::Benchmark* bench) {
  bench->Args({800, 0})->Args({3016, 1})->Unit(benchmark::kMillisecond);
}

TBitmap CroppedPage(const TBitmap& page, bool trimRows) {
  TBitmap working = page;
  TRect rect = CropRectangle(working.Width(), working.Height(), false);
  TrimBackground(working, rect, trimRows, false);
  return CopyRect(working, rect);
}

TBitmap HalfSize(const TBitmap& source) {
  TBitmap half(source.Width() / 2, source.Height() / 2);
  ShrinkBitmap(source, half);
  return half;
}

void BM_CaptureWithoutDraw(benchmark::State& state) {
  const TBitmap page = MakePage(kPageWidth, static_cast<int>(state.range(0)));
  const TBitmap mark = MakeWatermark();
  MemoryBrowser browser(page);
  TWatermarkSettings settings;
  TPageCapture capture(
      browser, browser, [](unsigned) {}, [] { return false; }, settings);
  TJPEGImage jpeg;
  jpeg.CompressionQuality = kJpegQuality;
  for (auto _ : state) {
    capture.GrabThumbnail(&jpeg, QString(), false, 50, 0, 0, false, false, state.range(1) != 0,
                          &mark);
    benchmark::DoNotOptimize(jpeg.SaveToMemory());
  }
}
BENCHMARK(BM_CaptureWithoutDraw)->Apply(PageArgs);

// The copy the fake's DrawDocument makes; part of the figure above, not of the capture.
void BM_StagePageCopy(benchmark::State& state) {
  const TBitmap page = MakePage(kPageWidth, static_cast<int>(state.range(0)));
  TBitmap target(page.Width(), page.Height());
  for (auto _ : state) {
    std::memcpy(target.Bits(), page.Bits(), page.Bytes());
    benchmark::DoNotOptimize(target.Bits());
  }
}
BENCHMARK(BM_StagePageCopy)->Apply(PageArgs);

void BM_StageCropTrim(benchmark::State& state) {
  TBitmap page = MakePage(kPageWidth, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TRect rect = CropRectangle(page.Width(), page.Height(), false);
    TrimBackground(page, rect, state.range(1) != 0, false);
    benchmark::DoNotOptimize(CopyRect(page, rect).Bits());
  }
}
BENCHMARK(BM_StageCropTrim)->Apply(PageArgs);

void BM_StageShrink(benchmark::State& state) {
  const TBitmap cropped =
      CroppedPage(MakePage(kPageWidth, static_cast<int>(state.range(0))), state.range(1) != 0);
  TBitmap half(cropped.Width() / 2, cropped.Height() / 2);
  for (auto _ : state) {
    ShrinkBitmap(cropped, half);
    benchmark::DoNotOptimize(half.Bits());
  }
}
BENCHMARK(BM_StageShrink)->Apply(PageArgs);

void BM_StageWatermark(benchmark::State& state) {
  TBitmap thumbnail = HalfSize(
      CroppedPage(MakePage(kPageWidth, static_cast<int>(state.range(0))), state.range(1) != 0));
  const TBitmap mark = MakeWatermark();
  for (auto _ : state) {
    DrawWatermark(thumbnail, mark, 1, 1, 10, 10, 0xFFFFFF, 0.5f);
    benchmark::DoNotOptimize(thumbnail.Bits());
  }
}
BENCHMARK(BM_StageWatermark)->Apply(PageArgs);

void BM_StageEncode(benchmark::State& state) {
  TJPEGImage jpeg;
  jpeg.CompressionQuality = kJpegQuality;
  jpeg.Assign(HalfSize(
      CroppedPage(MakePage(kPageWidth, static_cast<int>(state.range(0))), state.range(1) != 0)));
  for (auto _ : state) benchmark::DoNotOptimize(jpeg.SaveToMemory());
}
BENCHMARK(BM_StageEncode)->Apply(PageArgs);

// The peer: libvips crops the frame, box-shrinks by 2 and encodes JPEG 90 from the same pixels.
void BM_PeerVipsCropShrinkEncode(benchmark::State& state) {
  const TBitmap page = MakePage(kPageWidth, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    VipsImage* image = vips_image_new_from_memory(page.Bits(), page.Bytes(), page.Width(),
                                                  page.Height(), 3, VIPS_FORMAT_UCHAR);
    VipsImage* cropped = nullptr;
    VipsImage* shrunk = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_extract_area(image, &cropped, 2, 2, page.Width() - 4, page.Height() - 4, nullptr) ||
        vips_shrink(cropped, &shrunk, 2.0, 2.0, nullptr) ||
        vips_jpegsave_buffer(shrunk, &buffer, &length, "Q", kJpegQuality, nullptr)) {
      state.SkipWithError(vips_error_buffer());
    }
    benchmark::DoNotOptimize(length);
    g_free(buffer);
    if (shrunk != nullptr) g_object_unref(shrunk);
    if (cropped != nullptr) g_object_unref(cropped);
    g_object_unref(image);
  }
}
BENCHMARK(BM_PeerVipsCropShrinkEncode)->Apply(PageArgs)->UseRealTime();

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) return EXIT_FAILURE;
  vips_concurrency_set(1);  // the capture runs on one thread; so does the peer
  vips_cache_set_max(0);    // every iteration does the whole work
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vips_shutdown();
  return EXIT_SUCCESS;
}
