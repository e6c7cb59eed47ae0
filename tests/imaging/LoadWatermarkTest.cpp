/*
 * Puts picture files on disk and checks what LoadWatermarkImage makes of them: a bitmap, a refusal
 * reported through a callback, or an exception. Write creates a file in the fixture's temporary
 * folder, Load reads it into bitmap_ and collects the messages in shown_, and the tests then look
 * at both. The two members carry over from one call to the next within a test, so each loop puts
 * bitmap_ back to a known state before the next file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "imaging/QtImage.h"
#include "imaging/ThumbnailImage.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

// The two texts differ, so shown_ tells which of the refusals took place.
const QString kNotFound = "Watermark image file not found";
const QString kUnsupported = "Unsupported watermark image type";

class LoadWatermarkImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    picture_ = test::RandomBitmap(7, 5, 9);
  }

  // Writes the picture under name in the given format ("png", "jpg", "bmp", or "text").
  QString Write(const QString& name, const std::string& format) {
    const QString path = dir_.filePath(name);
    std::vector<std::uint8_t> bytes;
    if (format == "png") {
      TPngImage png;
      png.Assign(picture_);
      bytes = png.SaveToMemory();
    } else if (format == "jpg") {
      TJPEGImage jpeg;
      jpeg.Assign(picture_);
      bytes = jpeg.SaveToMemory();
    } else if (format == "bmp") {
      // QImage writes the file itself. Going on to WriteBytes would replace it with the still
      // empty bytes.
      EXPECT_TRUE(ToQImage(picture_).save(path, "BMP"));
      return path;
    } else {
      // Any other format string becomes the file's content, so "GIF89a" gives a file of six bytes.
      bytes.assign(format.begin(), format.end());
    }
    test::WriteBytes(path.toStdString(), bytes);
    return path;
  }

  bool Load(const QString& path, bool showErrors = true) {
    return LoadWatermarkImage(bitmap_, path, showErrors, kNotFound, kUnsupported,
                              [this](const QString& message) { shown_.push_back(message); });
  }

  QTemporaryDir dir_;
  TBitmap picture_;
  TBitmap bitmap_;
  std::vector<QString> shown_;
};

TEST_F(LoadWatermarkImageTest, ExtensionDecidesTheDecoderWhateverItsCase) {
  struct Case {
    const char* Name;
    const char* Format;
    bool Exact;  // lossless
  };
  for (const Case& c : {Case{"Logo.PNG", "png", true}, Case{"logo.jpeg", "jpg", false},
                        Case{"LOGO.JPG", "jpg", false}, Case{"Logo.Bmp", "bmp", true},
                        Case{"a.b.pnG", "png", true}}) {
    SCOPED_TRACE(c.Name);
    bitmap_ = TBitmap();
    ASSERT_TRUE(Load(Write(c.Name, c.Format)));
    ASSERT_EQ(bitmap_.Width(), 7);
    ASSERT_EQ(bitmap_.Height(), 5);
    // JPEG does not keep exact pixels, so only the size is checked for it.
    if (c.Exact) {
      EXPECT_TRUE(test::SamePixels(picture_, bitmap_));
    }
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(LoadWatermarkImageTest, RefusalsShowTheirMessageAndLeaveTheBitmapAlone) {
  struct Case {
    QString Path;
    bool ShowErrors;
    std::vector<QString> Shown;
  };
  const QString gif = Write("logo.gif", "GIF89a");
  // This path exists and has a supported extension but is a folder, which counts as not found.
  QDir(dir_.path()).mkdir("folder.png");
  // missing.gif expects kNotFound, not kUnsupported: a missing file is reported as such even when
  // its extension would be refused too.
  for (const Case& c :
       {Case{gif, true, {kUnsupported}}, Case{dir_.filePath("missing.gif"), true, {kNotFound}},
        Case{dir_.filePath("missing.png"), true, {kNotFound}}, Case{QString(), true, {kNotFound}},
        Case{dir_.filePath("folder.png"), true, {kNotFound}},
        Case{Write("logo.pngx", "png"), true, {kUnsupported}}, Case{gif, false, {}},
        Case{dir_.filePath("missing.png"), false, {}}}) {
    SCOPED_TRACE(c.Path.toStdString());
    shown_.clear();
    // The picture on disk is 7 pixels wide, so a width of 2 afterwards shows that the bitmap was
    // not replaced.
    bitmap_ = TBitmap(2, 2);
    EXPECT_FALSE(Load(c.Path, c.ShowErrors));
    EXPECT_EQ(shown_, c.Shown);
    EXPECT_EQ(bitmap_.Width(), 2);
  }
}

TEST_F(LoadWatermarkImageTest, UndecodableFileRaisesAnErrorNamingIt) {
  for (const char* name : {"jpeg-inside.png", "text.jpg", "text.bmp"}) {
    // jpeg-inside.png holds a valid JPEG. It must still fail, because the extension picks the
    // decoder and the content does not.
    const QString path =
        Write(name, std::string(name) == "jpeg-inside.png" ? "jpg" : "not an image");
    bitmap_ = TBitmap(2, 2);
    try {
      Load(path);
      ADD_FAILURE() << name << " loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(bitmap_.Width(), 2);
    EXPECT_TRUE(shown_.empty());
  }
}

}  // namespace
}  // namespace vistrel
