// The imaging hot paths against libvips doing the same work on the same pictures, in one run.
// libvips runs with its operation cache off; its pixel operations are computed on the calling
// thread, as ours are. Its trim finder and savers run through its own thread pool (one worker),
// so every figure here is wall-clock time.
//
//   cmake --build <build> --target imaging_bench && <build>/bench/imaging_bench

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <QImage>
#include <cstring>
#include <random>
#include <vector>

#include "core/Bitmap.h"
#include "imaging/QtImage.h"
#include "imaging/Shrink.h"
#include "imaging/ThumbnailImage.h"
#include "imaging/Trim.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

constexpr int kCaptureWidth = 1196, kCaptureHeight = 796;  // a 1200 x 800 page less its frame

void Fill(TBitmap& bitmap, int left, int top, int right, int bottom, TRGB color) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) bitmap.Pixel(x, y) = color;
  }
}

// White margins around a page: a coloured header, lines of dark "text", a photo-like block.
TBitmap PageLikePicture() {
  TBitmap page(kCaptureWidth, kCaptureHeight);
  Fill(page, 0, 0, kCaptureWidth, kCaptureHeight, {255, 255, 255});
  Fill(page, 150, 40, 1046, 110, {140, 70, 20});
  std::mt19937 random(1);
  for (int line = 0; line < 40; ++line) {
    const int y = 140 + 14 * line;
    for (int x = 150; x < 700;) {
      const int word = 10 + static_cast<int>(random() % 50);
      Fill(page, x, y, std::min(x + word, 700), y + 9, {40, 40, 40});
      x += word + 6;
    }
  }
  for (int y = 140; y < 700; ++y) {
    for (int x = 730; x < 1046; ++x) {
      const auto noise = static_cast<std::uint8_t>(random() % 16);
      page.Pixel(x, y) = {static_cast<std::uint8_t>(x / 5 + noise),
                          static_cast<std::uint8_t>(y / 3 + noise), static_cast<std::uint8_t>(120)};
    }
  }
  return page;
}

const TBitmap& Capture() {
  static const TBitmap capture = PageLikePicture();
  return capture;
}

const TBitmap& Thumbnail() {
  static const TBitmap thumbnail = [] {
    TBitmap shrunk(598, 398);
    ShrinkBitmap(Capture(), shrunk);
    return shrunk;
  }();
  return thumbnail;
}

const TBitmap& Logo() {
  static const TBitmap logo = [] {
    TBitmap mark(200, 60);
    Fill(mark, 0, 0, 200, 60, {30, 160, 240});
    Fill(mark, 20, 15, 180, 45, {255, 255, 255});
    return mark;
  }();
  return logo;
}

// libvips wants unpadded rows: a copy of the pixels with the stride dropped.
class VipsPicture {
 public:
  explicit VipsPicture(const TBitmap& bitmap, int bands = 3) : bands_(bands) {
    for (int y = 0; y < bitmap.Height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(bitmap.ScanLine(y));
      for (int x = 0; x < bitmap.Width(); ++x) {
        pixels_.insert(pixels_.end(), row + 3 * x, row + 3 * x + 3);
        if (bands == 4) pixels_.push_back(128);
      }
    }
    image_ = vips_image_new_from_memory(pixels_.data(), pixels_.size(), bitmap.Width(),
                                        bitmap.Height(), bands, VIPS_FORMAT_UCHAR);
    image_->Type = VIPS_INTERPRETATION_sRGB;
  }
  ~VipsPicture() { g_object_unref(image_); }
  VipsImage* Image() const { return image_; }

 private:
  int bands_;
  std::vector<std::uint8_t> pixels_;
  VipsImage* image_;
};

// Computes every pixel of the pipeline that ends in out on this thread (no thread pool, no
// copy into a separate buffer) and drops it.
void Evaluate(benchmark::State& state, VipsImage* out) {
  if (out == nullptr) {
    state.SkipWithError(vips_error_buffer());
    return;
  }
  VipsRegion* region = vips_region_new(out);
  VipsRect all{0, 0, out->Xsize, out->Ysize};
  if (vips_region_prepare(region, &all) != 0) state.SkipWithError(vips_error_buffer());
  benchmark::DoNotOptimize(VIPS_REGION_ADDR(region, 0, 0));
  g_object_unref(region);
  g_object_unref(out);
}

void Copy_Source(benchmark::State& state) {
  const TBitmap& source = Capture();
  std::vector<std::uint8_t> copy(source.Bytes());
  for (auto _ : state) {
    std::memcpy(copy.data(), source.Bits(), source.Bytes());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(Copy_Source)->UseRealTime();

void Shrink_Vistrel(benchmark::State& state) {
  TBitmap dest(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    ShrinkBitmap(Capture(), dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
}
BENCHMARK(Shrink_Vistrel)->Args({598, 398})->Args({718, 478})->Args({500, 333})->UseRealTime();

using VipsShrinker = int (*)(VipsImage* in, VipsImage** out, double h, double v);

void Shrink_Vips(benchmark::State& state, VipsShrinker shrink) {
  const VipsPicture source(Capture());
  const double h = double(kCaptureWidth) / state.range(0),
               v = double(kCaptureHeight) / state.range(1);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    shrink(source.Image(), &out, h, v);
    Evaluate(state, out);
  }
}

// A box filter for the whole part of the factor, then vips_reduce (Lanczos 3) for the rest.
int VipsShrink(VipsImage* in, VipsImage** out, double h, double v) {
  return vips_shrink(in, out, h, v, nullptr);
}

// The nearest vips has to a box filter for fractional factors: a linear (triangle) kernel.
int VipsReduceLinear(VipsImage* in, VipsImage** out, double h, double v) {
  return vips_reduce(in, out, h, v, "kernel", VIPS_KERNEL_LINEAR, nullptr);
}

BENCHMARK_CAPTURE(Shrink_Vips, Shrink, VipsShrink)
    ->Args({598, 398})
    ->Args({718, 478})
    ->UseRealTime();
BENCHMARK_CAPTURE(Shrink_Vips, ReduceLinear, VipsReduceLinear)->Args({718, 478})->UseRealTime();

void Trim_Vistrel(benchmark::State& state) {
  TBitmap capture = Capture();
  for (auto _ : state) {
    TRect rect{2, 2, kCaptureWidth - 2, kCaptureHeight - 2};
    TrimBackground(capture, rect, true, true);
    benchmark::DoNotOptimize(rect);
  }
}
BENCHMARK(Trim_Vistrel)->UseRealTime();

void Trim_Vips(benchmark::State& state) {
  const VipsPicture source(Capture());
  for (auto _ : state) {
    int left = 0, top = 0, width = 0, height = 0;
    if (vips_find_trim(source.Image(), &left, &top, &width, &height, "threshold", 0.0, nullptr)) {
      state.SkipWithError(vips_error_buffer());
    }
    benchmark::DoNotOptimize(width);
  }
}
BENCHMARK(Trim_Vips)->UseRealTime();

void Watermark_Vistrel(benchmark::State& state) {
  TBitmap thumbnail = Thumbnail();
  for (auto _ : state) {
    DrawWatermark(thumbnail, Logo(), TAlign::End, TAlign::End, 10, 10, kNoColor, 0.5f);
    benchmark::DoNotOptimize(thumbnail.Bits());
  }
}
BENCHMARK(Watermark_Vistrel)->UseRealTime();

// The same blend on the covered region: region * (1 - a) + logo * a, truncated to bytes.
void Watermark_VipsLinear(benchmark::State& state) {
  const VipsPicture thumbnail(Thumbnail());
  const VipsPicture logo(Logo());
  for (auto _ : state) {
    VipsImage *region = nullptr, *under = nullptr, *over = nullptr, *sum = nullptr, *out = nullptr;
    vips_extract_area(thumbnail.Image(), &region, 598 - 200 - 10, 398 - 60 - 10, 200, 60, nullptr);
    vips_linear1(region, &under, 0.5, 0.0, nullptr);
    vips_linear1(logo.Image(), &over, 0.5, 0.0, nullptr);
    vips_add(under, over, &sum, nullptr);
    vips_cast_uchar(sum, &out, nullptr);
    for (VipsImage* image : {region, under, over, sum}) g_object_unref(image);
    Evaluate(state, out);
  }
}
BENCHMARK(Watermark_VipsLinear)->UseRealTime();

// The same blend as libvips' alpha compositing of a half-transparent logo onto the thumbnail.
void Watermark_VipsComposite(benchmark::State& state) {
  const VipsPicture thumbnail(Thumbnail());
  const VipsPicture logo(Logo(), 4);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    vips_composite2(thumbnail.Image(), logo.Image(), &out, VIPS_BLEND_MODE_OVER, "x", 388, "y", 328,
                    nullptr);
    Evaluate(state, out);
  }
}
BENCHMARK(Watermark_VipsComposite)->UseRealTime();

void Encode_Vistrel(benchmark::State& state, TThumbnailImage* image) {
  image->Assign(Thumbnail());
  for (auto _ : state) benchmark::DoNotOptimize(image->SaveToMemory());
}

TThumbnailImage* JpegAt90() {
  static TJPEGImage jpeg;
  jpeg.CompressionQuality = 90;
  return &jpeg;
}

TThumbnailImage* Png() {
  static TPngImage png;
  return &png;
}

BENCHMARK_CAPTURE(Encode_Vistrel, Jpeg90, JpegAt90())->UseRealTime();
BENCHMARK_CAPTURE(Encode_Vistrel, Png, Png())->UseRealTime();

using VipsSaver = int (*)(VipsImage* image, void** buffer, std::size_t* length);

void Encode_Vips(benchmark::State& state, VipsSaver save) {
  const VipsPicture thumbnail(Thumbnail());
  for (auto _ : state) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (save(thumbnail.Image(), &buffer, &length) != 0) state.SkipWithError(vips_error_buffer());
    benchmark::DoNotOptimize(length);
    g_free(buffer);
  }
}

// Chroma subsampling forced on: libvips turns it off at quality 90 and above, libjpeg does not.
int SaveJpeg90(VipsImage* image, void** buffer, std::size_t* length) {
  return vips_jpegsave_buffer(image, buffer, length, "Q", 90, "subsample_mode",
                              VIPS_FOREIGN_SUBSAMPLE_ON, "strip", TRUE, nullptr);
}

// Adaptive filtering and zlib level 6, as libpng's defaults give ours.
int SavePng(VipsImage* image, void** buffer, std::size_t* length) {
  return vips_pngsave_buffer(image, buffer, length, "compression", 6, "filter",
                             VIPS_FOREIGN_PNG_FILTER_ALL, "strip", TRUE, nullptr);
}

BENCHMARK_CAPTURE(Encode_Vips, Jpeg90, SaveJpeg90)->UseRealTime();
BENCHMARK_CAPTURE(Encode_Vips, Png, SavePng)->UseRealTime();

// The engine's grab (RGB32) into a bitmap, against Qt's own conversion to 24 bits.
const QImage& Grab() {
  static const QImage grab = ToQImage(Capture()).convertToFormat(QImage::Format_RGB32);
  return grab;
}

void FromQImage_Vistrel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(FromQImage(Grab()));
}
BENCHMARK(FromQImage_Vistrel)->UseRealTime();

void FromQImage_QtConvert(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Grab().convertToFormat(QImage::Format_BGR888));
}
BENCHMARK(FromQImage_QtConvert)->UseRealTime();

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vips_shutdown();
  return 0;
}
