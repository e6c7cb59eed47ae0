/*
 * Feeds the PNG, JPEG and BMP decoders and the PNG and JPEG encoders with small pictures made in
 * memory and compares pixels, bytes or error text. Valid input comes from the test fixtures or
 * from the encoders themselves, so a round trip exercises both directions at once. Broken input is
 * made by cutting, flipping or rewriting header bytes, and must end in an exception that names the
 * source. BMP cuts are also placed against an unmapped page, which turns a read past the data into
 * a crash. Tables of cases drive the parameterised tests, and each case carries the name that
 * appears in the test's name.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "ImageFixtures.h"
#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/QtImage.h"
#include "imaging/ThumbnailImage.h"
#include "core/FileError.h"

namespace vistrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- PNG colour types ----------------------------------------------------------------------

struct PngCase {
  const char* Name;
  test::RawPng Png;
  // Six pixels for the 3 x 2 picture, so pixel i belongs at column i % 3 and row i / 3. TRGB is
  // filled in the order blue, green, red, while the samples in Png are red first.
  std::vector<TRGB> Expected;  // row by row
};

// GoogleTest finds this overload by the argument's type and uses it in failure output, which would
// otherwise be a dump of the struct's raw bytes.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.Name; }

// A 3 x 2 picture; samples packed as PNG stores them.
test::RawPng Raw(int colorType, int bitDepth, Bytes samples, Bytes palette = {},
                 bool interlaced = false) {
  return {3, 2, colorType, bitDepth, std::move(samples), std::move(palette), interlaced};
}

// Builds one case per colour type and bit depth, and one interlaced. Each row of samples starts on
// a new byte, so at 2 bits the row 0b00011011 holds 0, 1, 2 and two unused bits. Grey samples
// below 8 bits are expected to be stretched to the full range: a 2-bit value is multiplied by 85
// and a 4-bit value by 17, so 7 becomes 119. Alpha is expected to be dropped without blending,
// which is why the alpha values differ from pixel to pixel while the colours stay the same.
std::vector<PngCase> PngCases() {
  const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  // Blue comes first here, so {0, 0, 255} is red, and dark {30, 20, 10} matches the palette entry
  // 10, 20, 30.
  const TRGB red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0}, dark{30, 20, 10};
  const std::vector<TRGB> colours = {red, green, blue, dark, dark, red};
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 10, 20, 30, 255, 0, 0};
  auto grey = [](std::uint8_t v) { return TRGB{v, v, v}; };
  return {
      {"Palette8", Raw(PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3, 3, 0}, palette), colours},
      // 2-bit indices 0 1 2 | 3 3 0, packed high bits first
      {"Palette2", Raw(PNG_COLOR_TYPE_PALETTE, 2, {0b00011000, 0b11110000}, palette), colours},
      {"Palette1",
       Raw(PNG_COLOR_TYPE_PALETTE, 1, {0b01000000, 0b10100000}, {255, 0, 0, 0, 255, 0}),
       {red, green, red, green, red, green}},
      {"Grey1",
       Raw(PNG_COLOR_TYPE_GRAY, 1, {0b10100000, 0b01000000}),
       {grey(255), grey(0), grey(255), grey(0), grey(255), grey(0)}},
      {"Grey2",
       Raw(PNG_COLOR_TYPE_GRAY, 2, {0b00011011, 0b11111000}),
       {grey(0), grey(85), grey(170), grey(255), grey(255), grey(170)}},
      {"Grey4",
       Raw(PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x70, 0x12, 0x30}),
       {grey(0), grey(255), grey(119), grey(17), grey(34), grey(51)}},
      {"Grey8",
       Raw(PNG_COLOR_TYPE_GRAY, 8, {0, 100, 255, 1, 2, 3}),
       {grey(0), grey(100), grey(255), grey(1), grey(2), grey(3)}},
      // 16-bit samples keep their high byte
      {"Grey16",
       Raw(PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD, 0, 0xFF, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0}),
       {grey(0xAB), grey(0), grey(0xFF), grey(1), grey(2), grey(3)}},
      {"GreyAlpha8",
       Raw(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 20, 128, 30, 255, 40, 1, 50, 2, 60, 3}),
       {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60)}},
      {"GreyAlpha16",
       Raw(PNG_COLOR_TYPE_GRAY_ALPHA, 16,
           {10, 9, 0, 0, 20, 9, 0, 0, 30, 9, 0, 0, 40, 9, 0, 0, 50, 9, 0, 0, 60, 9, 0, 0}),
       {grey(10), grey(20), grey(30), grey(40), grey(50), grey(60)}},
      {"Rgb8", Raw(PNG_COLOR_TYPE_RGB, 8, rgb), colours},
      {"Rgba8", Raw(PNG_COLOR_TYPE_RGBA, 8, {255, 0,  0,  0, 0,  255, 0,  7, 0,   0, 255, 255,
                                             10,  20, 30, 1, 10, 20,  30, 2, 255, 0, 0,   3}),
       colours},
      {"Rgb16", Raw(PNG_COLOR_TYPE_RGB, 16, {255, 1, 0,  2, 0,   3,   0,   0, 255, 9, 0,  0,
                                             0,   0, 0,  0, 255, 255, 10,  0, 20,  0, 30, 0,
                                             10,  0, 20, 0, 30,  0,   255, 0, 0,   0, 0,  0}),
       colours},
      {"Rgba16",
       Raw(PNG_COLOR_TYPE_RGBA, 16,
           {255, 1, 0,  2, 0,  3, 0, 0, 0,  0, 255, 9, 0,  0, 1, 1, 0,   0, 0, 0, 255, 255, 2, 2,
            10,  0, 20, 0, 30, 0, 3, 3, 10, 0, 20,  0, 30, 0, 4, 4, 255, 0, 0, 0, 0,   0,   5, 5}),
       colours},
      {"Rgb8Interlaced", Raw(PNG_COLOR_TYPE_RGB, 8, rgb, {}, true), colours},
  };
}

class PngColorTypes : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngColorTypes, DecodeAs24Bits) {
  const PngCase& c = GetParam();
  const TBitmap bitmap = DecodePngData(test::EncodePng(c.Png), "fixture.png");
  TBitmap expected(3, 2);
  // The list is read row by row: entry 4 goes to column 4 % 3 = 1 of row 4 / 3 = 1.
  for (int i = 0; i < 6; ++i) expected.Pixel(i % 3, i / 3) = c.Expected[i];
  EXPECT_TRUE(test::SamePixels(expected, bitmap));
}

INSTANTIATE_TEST_SUITE_P(All, PngColorTypes, ::testing::ValuesIn(PngCases()),
                         [](const ::testing::TestParamInfo<PngCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here and
                           // needs the names to be unique, so the Name of a new case must keep to
                           // that.
                           return std::string(info.param.Name);
                         });

// ---- JPEG colour spaces ---------------------------------------------------------------------

TEST(JpegDecoding, GreyscaleAndCmykLoadAs24Bits) {
  const int w = 16, h = 8;
  const TBitmap grey =
      DecodeJpegData(test::EncodeJpeg(w, h, JCS_GRAYSCALE, 1, Bytes(w * h, 77), 100), "grey.jpg");
  // A flat picture at quality 100 leaves only rounding, hence a tolerance of a single level.
  EXPECT_LE(test::MaxChannelDifference(test::FilledBitmap(w, h, {77, 77, 77}), grey), 1);

  // Inverted CMYK as Adobe applications store it: C 0 (full cyan), M, Y and K 255 (none).
  Bytes cmyk;
  for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), {0, 255, 255, 255});
  const TBitmap cyan = DecodeJpegData(test::EncodeJpeg(w, h, JCS_CMYK, 4, cmyk, 100), "cmyk.jpg");
  // Full cyan without black is red 0, green 255 and blue 255, written blue first as {255, 255, 0}.
  // One more level is allowed than for grey because the CMYK values also have to be converted to
  // RGB.
  EXPECT_LE(test::MaxChannelDifference(test::FilledBitmap(w, h, {255, 255, 0}), cyan), 2);
}

TEST(JpegDecoding, RefusesTooManyProgressiveScans) {
  const int w = 8, h = 8;
  const Bytes rgb(w * h * 3, 128);
  // The last argument makes the fixture split an 8 x 8 picture into 570 progressive scans. The
  // file is valid and tiny, so neither its size nor its dimensions give a reason to refuse it; the
  // number of scans has to.
  const Bytes many = test::EncodeJpeg(w, h, JCS_RGB, 3, rgb, 90, true);
  try {
    DecodeJpegData(many, "scans.jpg");
    FAIL() << "decoded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("scans"), std::string::npos) << e.what();
  }
}

// ---- Round trips ----------------------------------------------------------------------------

TEST(CodecRoundTrip, PngAndBmpArePixelExactJpegIsClose) {
  // BMP rows are padded to a multiple of four bytes, and these widths need different padding: 1
  // pixel is 3 bytes plus 1, 3 pixels are 9 plus 3, and 598 pixels are 1794 plus 2. A decoder that
  // got the stride wrong would shear the picture from the second row on.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{598, 398}, std::pair{5, 7}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const TBitmap picture = test::RandomBitmap(w, h, 21);
    TPngImage png;
    png.Assign(picture);
    EXPECT_TRUE(test::SamePixels(picture, DecodePngData(png.SaveToMemory(), "round.png")));

    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes the BMP, so the decoder is checked against an independent encoder. This is an
    // ASSERT because decoding an unwritten buffer would only add a misleading second failure.
    ASSERT_TRUE(ToQImage(picture).save(&buffer, "BMP"));
    EXPECT_TRUE(test::SamePixels(
        picture, DecodeBmpData({reinterpret_cast<const std::uint8_t*>(bmp.constData()),
                                static_cast<std::size_t>(bmp.size())},
                               "round.bmp")));
  }
  // JPEG is lossy: a smooth picture at quality 100 comes back within a few levels.
  TBitmap smooth(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Both ramps stay within a byte: 4 * 63 = 252 and 5 * 47 = 235. A larger picture would wrap
      // to 0 and put a hard edge into it, which JPEG reproduces far less closely than a gentle
      // slope.
      smooth.Pixel(x, y) = {static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(5 * y), 90};
    }
  }
  TJPEGImage jpeg;
  // Set before Assign, and far apart from the default question of quality: at 100 the loss is
  // small enough for the limit of 6 levels below.
  jpeg.CompressionQuality = 100;
  jpeg.Assign(smooth);
  EXPECT_LE(test::MaxChannelDifference(smooth, DecodeJpegData(jpeg.SaveToMemory(), "r.jpg")), 6);
}

// Rows built so that each of the five PNG filters is the best for one of them, each after a row
// of noise: the encoder must pick that filter, and the decoders get every pixel back.
enum PngFilter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

// The predictor of the PNG standard: of the three neighbours, the one nearest to left + up -
// upLeft. With left 10, up 20 and upLeft 12 the estimate is 18, the distances are 8, 2 and 6, and
// up wins. Ties go to left, then up, in that order; another order would no longer match the filter
// and the row would leave residues.
std::uint8_t Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int a = std::abs(p - left), b = std::abs(p - up), c = std::abs(p - upLeft);
  return static_cast<std::uint8_t>(a <= b && a <= c ? left : b <= c ? up : upLeft);
}

// The filter each odd row was built for; even rows are noise.
const PngFilter kRowFilters[] = {kNone, kUp, kSub, kAverage, kPaeth};

// Makes two rows per entry of kRowFilters, ten in all: row 2k is noise and row 2k + 1 suits entry
// k. The noise in between keeps a row from resembling the one above it by chance, so the intended
// filter has a clear lead. Bytes are built in red, green, blue order because PNG filters work on
// the bytes as stored.
TBitmap FilterRows(int width) {
  const int height = 2 * static_cast<int>(std::size(kRowFilters));
  TBitmap noise = test::RandomBitmap(width, height, 5);
  std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(3 * width));
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint8_t>& row = rows[y];
    // Row 0 has no row above and refers to itself here. That does no harm, since row 0 is noise
    // and uses neither up nor upLeft.
    const std::vector<std::uint8_t>& up = rows[std::max(y - 1, 0)];
    for (int i = 0; i < 3 * width; ++i) {
      const TRGB& n = noise.Pixel(i / 3, y);
      const std::uint8_t random = i % 3 == 0 ? n.R : i % 3 == 1 ? n.G : n.B;
      // Filters look back by one whole pixel, three bytes, so red is predicted from red. The first
      // pixel has no left neighbour, and PNG counts it as 0.
      const int left = i >= 3 ? row[i - 3] : 0;
      const int upLeft = i >= 3 ? up[i - 3] : 0;
      switch (y % 2 == 0 ? kNone : kRowFilters[y / 2]) {
        // An odd row for kNone is all zeros, so it is already as small as it can be without any
        // filter.
        case kNone: row[i] = y % 2 == 0 ? random : 0; break;
        case kUp: row[i] = up[i]; break;
        // The first pixel is random to give the row a start. Each later byte is 7 more than the
        // same channel one pixel back, modulo 256, so Sub leaves a constant 7 while the other
        // filters leave varying values.
        case kSub: row[i] = i < 3 ? random : static_cast<std::uint8_t>(left + 7); break;
        // Halving rounds down exactly as the Average filter does, so its residue is 0 after the
        // first pixel. Rounding up would leave stray ones.
        case kAverage: row[i] = i < 3 ? random : static_cast<std::uint8_t>((left + up[i]) / 2); break;
        case kPaeth: row[i] = i < 3 ? random : Paeth(left, up[i], upLeft); break;
      }
    }
  }
  TBitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Turns the stored red, green, blue order round into the blue, green, red order of TRGB.
      picture.Pixel(x, y) = {rows[y][3 * x + 2], rows[y][3 * x + 1], rows[y][3 * x]};
    }
  }
  return picture;
}

// The filter byte of each row, from the inflated IDAT data of a PNG of RGB rows.
std::vector<int> RowFilters(const Bytes& png, int width, int height) {
  Bytes deflated;
  // Walks the chunks after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data
  // and a 4-byte checksum, hence the step of size + 12. The data of several IDAT chunks forms one
  // zlib stream, so it is joined before it is inflated.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t size = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) |
                             (png[at + 2] << 8) | png[at + 3];
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT"))
      deflated.insert(deflated.end(), png.begin() + at + 8, png.begin() + at + 8 + size);
    at += size + 12;
  }
  // One filter byte precedes the pixels of each row: for width 97 that is 1 + 291 = 292 bytes, so
  // row y starts at 292 * y.
  const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
  Bytes rows(rowBytes * height);
  // uncompress takes the room in the buffer through length and returns the bytes written. Equality
  // with the expected total confirms that the file really holds plain 8-bit RGB rows, without
  // which the filter bytes would be read from the wrong places.
  uLongf length = rows.size();
  EXPECT_EQ(uncompress(rows.data(), &length, deflated.data(), deflated.size()), Z_OK);
  EXPECT_EQ(length, rows.size());
  std::vector<int> filters;
  for (int y = 0; y < height; ++y) filters.push_back(rows[y * rowBytes]);
  return filters;
}

TEST(PngEncoding, PicksTheBestFilterPerRowAndKeepsEveryPixel) {
  // Widths 1 and 2 cover rows that are nothing, or half, first pixel, where the left neighbour is
  // missing.
  for (const int width : {1, 2, 97}) {
    SCOPED_TRACE(width);
    const TBitmap picture = FilterRows(width);
    TPngImage png;
    png.Assign(picture);
    const Bytes encoded = png.SaveToMemory();
    EXPECT_TRUE(test::SamePixels(picture, DecodePngData(encoded, "rows.png")));
    // A second decoder, written by others.
    const QImage decoded = QImage::fromData(encoded.data(), static_cast<int>(encoded.size()));
    EXPECT_TRUE(test::SamePixels(picture, FromQImage(decoded)));
    if (width < 97) continue;  // too narrow for one filter to stand out
    const std::vector<int> filters = RowFilters(encoded, width, picture.Height());
    for (std::size_t i = 0; i < std::size(kRowFilters); ++i) {
      // Only odd rows are compared. The noise rows suit no filter in particular, so whatever the
      // encoder picks for them is acceptable.
      EXPECT_EQ(filters[2 * i + 1], kRowFilters[i]) << "row " << 2 * i + 1;
    }
  }
}

TEST(JpegEncoding, QualityIsClampedAndChangesTheSize) {
  const TBitmap picture = test::RandomBitmap(64, 64, 4);
  // Uses a new image for each call, so the outcome depends on the quality alone and not on data
  // kept from an earlier encoding.
  auto encode = [&](int quality) {
    TJPEGImage jpeg;
    jpeg.CompressionQuality = quality;
    jpeg.Assign(picture);
    return jpeg.SaveToMemory();
  };
  EXPECT_EQ(encode(0), encode(1));
  EXPECT_EQ(encode(150), encode(100));
  // Noise hardly compresses, so the coarser quantisation of low quality shows clearly in the size.
  EXPECT_LT(encode(10).size(), encode(90).size());
  const Bytes q90 = encode(90);
  // Guards the two index reads below, which expect the marker FF D8 that starts a JPEG stream.
  ASSERT_GE(q90.size(), 4u);
  EXPECT_EQ(q90[0], 0xFF);
  EXPECT_EQ(q90[1], 0xD8);
}

// ---- Files ----------------------------------------------------------------------------------

std::string Utf8(const QString& text) { return text.toStdString(); }

// Runs through the common base class, so the path's ending comes from Extension() and both formats
// pass the same checks. The old content of 100000 bytes is far larger than the 31 x 17 picture,
// whose raw pixels take 1581 bytes; if the file were overwritten without being shortened, the
// leftover tail would make the comparison fail.
TEST(EncoderFiles, SaveToFileWritesWhatSaveToMemoryMakes) {
  QTemporaryDir dir;
  const TBitmap picture = test::RandomBitmap(31, 17, 8);
  TJPEGImage jpeg;
  TPngImage png;
  for (TThumbnailImage* image :
       {static_cast<TThumbnailImage*>(&jpeg), static_cast<TThumbnailImage*>(&png)}) {
    image->Assign(picture);
    const QString path = dir.filePath("thumb" + image->Extension());
    test::WriteBytes(Utf8(path), Bytes(100000, 'x'));  // an older, larger file is replaced
    image->SaveToFile(path);
    EXPECT_EQ(test::ReadBytes(Utf8(path)), image->SaveToMemory());
  }
}

TEST(EncoderFiles, UnwritablePathRaisesAnErrorNamingTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("missing/folder/thumb.jpg");
  TJPEGImage jpeg;
  jpeg.Assign(test::RandomBitmap(4, 4, 1));
  try {
    jpeg.SaveToFile(path);
    FAIL() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(Utf8(path)), std::string::npos) << e.what();
  }
  // The missing folders must not have been created on the way to the error.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Write errors carry the system's own number and message, and leave no file behind.
TEST(EncoderFiles, WriteErrorsCarryTheSystemsMessage) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("read-only"));
  // The owner may list and enter the folder but not write to it, so creating a file inside fails
  // with EACCES.
  QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::ExeOwner);
  // Each path fails for a different reason. The second has a name of 304 characters, above the 255
  // bytes that common file systems allow for one name.
  struct Case {
    QString Path;
    int Error;
  } cases[] = {
      {dir.filePath("missing/thumb.png"), ENOENT},
      {dir.filePath(QString(300, u'n') + ".png"), ENAMETOOLONG},
      {dir.filePath("folder.png"), EISDIR},
      {dir.filePath("read-only/thumb.png"), EACCES},
  };
  TPngImage png;
  png.Assign(test::RandomBitmap(4, 4, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Path));
    // Root is not held back by permissions.
    if (c.Error == EACCES && geteuid() == 0) continue;
    try {
      png.SaveToFile(c.Path);
      // Records the failure and goes on, where FAIL would return and leave the remaining paths
      // untested.
      ADD_FAILURE() << "saved";
    } catch (const TFileError& e) {
      // The number is kept apart from the text, so callers can react to the cause without parsing
      // the message, which must hold both the path and the system's wording.
      EXPECT_EQ(e.SystemError(), c.Error);
      EXPECT_NE(std::string(e.what()).find(Utf8(c.Path)), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::strerror(c.Error)), std::string::npos) << e.what();
    }
  }
  // Hidden entries are listed too, so a leftover file whose name starts with a dot would also be
  // noticed. Only the two folders made above may remain.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
            QStringList({"folder.png", "read-only"}));
}

TEST(EncoderFiles, AFullDiskSaysSo) {
  // Writes to this Linux device fail with ENOSPC, which gives a full disk without filling one. The
  // open descriptor is passed in directly, and "thumb.png" serves only as the name in the message.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  try {
    WriteAllBytes(full, Bytes(100, 1), "thumb.png");
    ADD_FAILURE() << "written";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.SystemError(), ENOSPC);
    EXPECT_STREQ(e.what(), "Cannot write file \"thumb.png\". No space left on device");
  }
  ::close(full);
}

TEST(EncoderFiles, EmptyPictureRaisesAnError) {
  TJPEGImage jpeg;
  TPngImage png;
  EXPECT_THROW(jpeg.SaveToMemory(), std::runtime_error);
  // Neither image was given a picture. The error has to come before the file is opened, or an
  // empty file would be left in the working directory.
  EXPECT_THROW(png.SaveToFile("never-written.png"), std::runtime_error);
  EXPECT_FALSE(QFile::exists("never-written.png"));
}

// ---- Broken input ---------------------------------------------------------------------------

void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // The highest byte goes first: 100000 is 0x000186A0 and is stored as 00 01 86 A0. The four bytes
  // from at must already exist.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A PNG whose header claims width x height, with a valid checksum and no pixel data.
Bytes PngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
               0,    0,   0,   0,   0,    0,    0,    8,    2, 0, 0, 0,  0,   0,   0,   0};
  // The file is 33 bytes: the signature, then the header chunk with its length at 8, type at 12,
  // width at 16, height at 20 and checksum at 29.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  // Must come after both sizes are written, because the checksum covers the type and the 13 data
  // bytes, 17 in all from offset 12. With a stale checksum the file would be refused for that, and
  // the claimed size would never be looked at.
  PutBigEndian(png, 29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

// A real JPEG whose frame header is rewritten to claim width x height.
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg = test::EncodeJpeg(8, 8, JCS_RGB, 3, Bytes(8 * 8 * 3, 50), 90);
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    // FF C0 opens a baseline frame header. Two length bytes and one precision byte follow, so the
    // height is at i + 5 and the width at i + 7, high byte first: 65000 is FD E8. The rest of the
    // file stays that of an 8 x 8 picture.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = height >> 8;
      jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8;
      jpeg[i + 8] = width & 0xFF;
      break;
    }
  }
  return jpeg;
}

// A 24-bit BMP header claiming width x height, without pixels.
Bytes BmpClaiming(std::int32_t width, std::int32_t height) {
  Bytes bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  // BMP numbers have their low byte first, the opposite of PNG and JPEG.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // File size and pixel offset are both 54, the 14-byte file header plus the 40-byte info header,
  // so the pixels would start exactly where the data ends. Fields left at zero include the
  // compression, which means uncompressed.
  put(2, 54);
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(width));
  put(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

Bytes Truncated(Bytes bytes) {
  // Works on its own copy, so the caller's bytes stay whole.
  bytes.resize(bytes.size() / 2);
  return bytes;
}

struct BrokenCase {
  const char* Name;
  // A plain function pointer, so one test body can run the decoders of all three formats.
  TBitmap (*Decode)(std::span<const std::uint8_t>, const QString&);
  // The case owns its bytes, as the pictures and buffers they came from are gone once BrokenCases
  // returns.
  Bytes Data;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.Name; }

std::vector<BrokenCase> BrokenCases() {
  const TBitmap picture = test::RandomBitmap(40, 30, 2);
  TPngImage png;
  png.Assign(picture);
  TJPEGImage jpeg;
  jpeg.Assign(picture);
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  ToQImage(picture).save(&buffer, "BMP");
  const Bytes bmpBytes(bmp.begin(), bmp.end());
  const Bytes garbage(500, 0x5A);
  Bytes badCrc = png.SaveToMemory();
  // Flipping all bits of one byte leaves the length and layout of the chunks intact, so the damage
  // shows only in the checksum or the compressed data.
  badCrc[50] ^= 0xFF;  // inside the first data chunk
  // The claimed sizes differ in scale. 100000 x 100000 at three bytes a pixel is 30 billion bytes,
  // beyond 32-bit arithmetic, while 16000 x 16000 is 768 million and still fits.
  return {
      {"PngEmpty", DecodePngData, {}},
      {"PngTruncated", DecodePngData, Truncated(png.SaveToMemory())},
      {"PngGarbage", DecodePngData, garbage},
      {"PngCorruptData", DecodePngData, badCrc},
      {"PngHuge", DecodePngData, PngHeaderClaiming(100000, 100000)},
      {"PngTooManyPixels", DecodePngData, PngHeaderClaiming(16000, 16000)},
      {"JpegEmpty", DecodeJpegData, {}},
      {"JpegTruncated", DecodeJpegData, Truncated(jpeg.SaveToMemory())},
      {"JpegGarbage", DecodeJpegData, garbage},
      {"JpegHuge", DecodeJpegData, JpegClaiming(65000, 65000)},
      {"BmpEmpty", DecodeBmpData, {}},
      {"BmpTruncated", DecodeBmpData, Truncated(bmpBytes)},
      {"BmpGarbage", DecodeBmpData, garbage},
      {"BmpHuge", DecodeBmpData, BmpClaiming(100000, 100000)},
  };
}

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, RaisesAReadableErrorNamingTheSource) {
  const BrokenCase& c = GetParam();
  try {
    const TBitmap bitmap = c.Decode(c.Data, "/some/where/logo");
    FAIL() << "decoded " << bitmap.Width() << " x " << bitmap.Height();
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // The quotes belong to the text searched for, so the name must appear whole and quoted in the
    // message.
    EXPECT_NE(message.find("\"/some/where/logo\""), std::string::npos) << message;
    EXPECT_GT(message.size(), std::string("Cannot read PNG image \"/some/where/logo\": ").size())
        << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Data, BrokenInput, ::testing::ValuesIn(BrokenCases()),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                           return std::string(info.param.Name);
                         });

// ---- BMP headers ----------------------------------------------------------------------------

// The bytes placed at the very end of a readable page with an unmapped page behind it, so that
// reading one byte past them faults in any build, not only under AddressSanitizer.
class GuardedBytes {
 public:
  // The bytes must fit in one page. With pages of 4096 bytes, 31 bytes start at offset 4065 and
  // end right at the border. Empty input gives an empty span on the border itself, where even
  // reading the first byte faults.
  explicit GuardedBytes(const Bytes& bytes) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<std::uint8_t*>(map);
    // Takes all access from the second page; mapping both pages together first guarantees that it
    // lies directly behind the first.
    mprotect(base_ + page_, page_, PROT_NONE);
    data_ = {base_ + page_ - bytes.size(), bytes.size()};
    std::copy(bytes.begin(), bytes.end(), base_ + page_ - bytes.size());
  }
  ~GuardedBytes() { munmap(base_, 2 * page_); }
  // The destructor unmaps the pages, so a copy would unmap them a second time and leave the other
  // object's span dangling.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  // The span points into the mapping and is valid only while this object lives.
  std::span<const std::uint8_t> Data() const { return data_; }

 private:
  std::size_t page_ = 0;
  std::uint8_t* base_ = nullptr;
  std::span<const std::uint8_t> data_;
};

// A 2 x 2 24-bit BMP with the 12-byte core header or the 40-byte info header.
Bytes SmallBmp(bool coreHeader) {
  // The last 16 bytes are the pixels: two rows of 6 bytes, each padded to 8. That gives 42 bytes
  // with the core header and 70 with the info header.
  const std::uint32_t info = coreHeader ? 12 : 40, offset = 14 + info, size = offset + 16;
  // The fill value doubles as the pixels, a mid grey of 0x80 in each channel; the header fields
  // are then written over it.
  Bytes bmp(size, 0x80);
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, size, 4);
  put(6, 0, 4);
  put(10, offset, 4);
  put(14, info, 4);
  if (coreHeader) {
    // The core header stores width and height in 16 bits, the info header in 32, so the fields
    // after them sit at different offsets.
    put(18, 2, 2);
    put(20, 2, 2);
    put(22, 1, 2);
    put(24, 24, 2);
  } else {
    put(18, 2, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    // Clears the compression and the fields after it, which would otherwise keep the 0x80 fill and
    // make the header invalid.
    for (std::size_t at = 30; at < offset; ++at) bmp[at] = 0;
  }
  return bmp;
}

void ExpectRaises(const Bytes& bytes, const std::string& label) {
  // Each cut gets its own guarded copy, so a read past its end stops the whole test program
  // instead of passing unnoticed.
  const GuardedBytes guarded(bytes);
  try {
    const TBitmap bitmap = DecodeBmpData(guarded.Data(), "cut.bmp");
    ADD_FAILURE() << label << ": decoded " << bitmap.Width() << " x " << bitmap.Height();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cut.bmp"), std::string::npos) << label << e.what();
  }
}

// A 31-byte file whose info header claims 11 bytes: the compression field lay past its end.
TEST(BmpHeaders, ShortInfoHeaderIsRefusedWithoutReadingPastTheData) {
  const Bytes found = {0x42, 0x4d, 0x36, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28,
                       0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00,
                       0x01, 0x00, 0x18, 0x00, 0xc8, 0x48, 0x0a, 0x0a, 0x00};
  // Runs up to and including the full size, because the uncut file must be refused as well.
  for (std::size_t size = 0; size <= found.size(); ++size) {
    ExpectRaises(Bytes(found.begin(), found.begin() + size), std::to_string(size) + " bytes");
  }
}

// Every cut inside the headers or the pixels of a well-formed file is an error, never a read
// past the end.
TEST(BmpHeaders, EveryTruncationIsRefused) {
  for (const bool core : {true, false}) {
    const Bytes whole = SmallBmp(core);
    // Decoding the whole file first shows that it is well formed, so the errors below are due to
    // the cut alone. The temporary GuardedBytes lives until the end of this full expression, long
    // enough for the decoder to use its span.
    EXPECT_TRUE(test::SamePixels(test::FilledBitmap(2, 2, {0x80, 0x80, 0x80}),
                                 DecodeBmpData(GuardedBytes(whole).Data(), "whole.bmp")));
    for (std::size_t size = 0; size < whole.size(); ++size) {
      ExpectRaises(Bytes(whole.begin(), whole.begin() + size),
                   (core ? "core header, " : "info header, ") + std::to_string(size) + " bytes");
    }
  }
}

// A missing file, and a device that would never end.
TEST(DecoderFiles, UnreadableFileRaisesAnErrorNamingIt) {
  // The second path opens without trouble but yields zeros without end, so a decoder that read
  // until end of file would not return.
  for (const char* path : {"/no/such/dir/logo.png", "/dev/zero"}) {
    for (auto decode : {DecodePngFile, DecodeJpegFile, DecodeBmpFile}) {
      try {
        decode(path);
        ADD_FAILURE() << path << " decoded";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace vistrel
