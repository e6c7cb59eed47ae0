// The preview, watermark and user-agent dialogs: OK, Cancel and error paths, driven headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "CaptionCheck.h"
#include "WidgetTesting.h"
#include "dialogs/ColorBox.h"
#include "dialogs/RunSettingsDialog.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"
#include "settings/SettingsFile.h"

namespace vistrel {
namespace {

using testing::AnswerNextFileDialog;
using testing::CloseNextMessageBox;
using testing::TErrorRecorder;
using testing::TFileDialogSeen;
using testing::TShownMessage;
using testing::WhenModalOpens;

// A file that cannot be opened reads as empty, so a comparison with the expected content fails.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a picture of either format from a colour gradient. The casts keep the low eight bits of a
// coordinate, so the gradient repeats every 256 pixels: column 300 has red 44.
template <typename Image>
Image Thumbnail(int width, int height) {
  Image image;
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.Pixel(x, y) = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200};
    }
  }
  image.Assign(bitmap);
  return image;
}

// The dialogs are only constructed, never shown. A failure prints the dialog's title followed by
// its list of problems.
TEST(Dialogs, EveryCaptionFitsItsPlace) {
  TForm2 preview;
  TForm3 watermark;
  TForm4 agents;
  for (const QWidget* dialog :
       std::initializer_list<const QWidget*>{&preview, &watermark, &agents}) {
    EXPECT_EQ(testing::CaptionProblems(*dialog), "") << dialog->windowTitle().toStdString();
  }
}

// --- Thumbnail preview ---

class PreviewDialog : public ::testing::Test {
 protected:
  // Runs Save As in the shown dialog with path, then closes the dialog.
  void SaveAs(const QString& path, TFileDialogSeen* seen = nullptr) {
    // Both answers are set up ahead, because each modal call blocks: the callback must be waiting
    // before exec, and the path before the click on Button2 opens the file dialog. Button1 then
    // closes the form so that exec returns.
    WhenModalOpens([&](QWidget*) {
      AnswerNextFileDialog(path, seen);
      form.Button2->click();
      form.Button1->click();
    });
    form.exec();
  }

  QTemporaryDir dir;
  // One form serves the whole test, so state left by one SaveAs is still there for the next.
  TForm2 form;
};

// The name ends in .jpg, yet the filters offer PNG and the file begins with the PNG signature: the
// picture decides the format, not the name.
TEST_F(PreviewDialog, SaveAsWritesThePicturesOwnFormatWhateverTheName) {
  form.AssignPicture(Thumbnail<TPngImage>(40, 30));
  TFileDialogSeen seen;
  SaveAs(dir.filePath("shot.jpg"), &seen);
  EXPECT_EQ(seen.Filters, QStringList({"PNG Files (*.PNG)", "All Files (*)"}));
  EXPECT_TRUE(ReadAll(dir.filePath("shot.jpg")).startsWith("\x89PNG"));
}

// The expected bytes come from the same picture with quality 30, so saving at another quality
// would give a different file. The name is given without an extension, and the file is found with
// ".jpg" added.
TEST_F(PreviewDialog, SaveAsKeepsTheGrabsJpegQuality) {
  auto jpeg = Thumbnail<TJPEGImage>(40, 30);
  jpeg.CompressionQuality = 30;
  form.AssignPicture(jpeg);
  TFileDialogSeen seen;
  SaveAs(dir.filePath("shot"), &seen);
  EXPECT_EQ(seen.Filters, QStringList({"JPEG Files (*.JPG)", "All Files (*)"}));
  const std::vector<std::uint8_t> expected = jpeg.SaveToMemory();
  EXPECT_EQ(ReadAll(dir.filePath("shot.jpg")),
            QByteArray(reinterpret_cast<const char*>(expected.data()), expected.size()));
}

// The second call answers with an empty path, since only what the file dialog had preselected
// matters here.
TEST_F(PreviewDialog, EverySaveAsStartsWithAnEmptyName) {
  form.AssignPicture(Thumbnail<TPngImage>(4, 4));
  SaveAs(dir.filePath("first.png"));
  TFileDialogSeen seen;
  SaveAs(QString(), &seen);
  ASSERT_EQ(seen.Selected.size(), 1);
  EXPECT_FALSE(seen.Selected[0].endsWith("first.png")) << seen.Selected[0].toStdString();
}

// The folder in the path does not exist, so the write must fail. Visibility is noted between the
// failed save and the click that closes the form; after exec it would tell nothing.
TEST_F(PreviewDialog, AFailedWriteIsShownAndTheDialogStaysOpen) {
  form.AssignPicture(Thumbnail<TPngImage>(4, 4));
  TErrorRecorder errors;
  bool openAfterError = false;
  WhenModalOpens([&](QWidget*) {
    AnswerNextFileDialog(dir.filePath("missing/folder/shot.png"));
    form.Button2->click();
    openAfterError = form.isVisible();
    form.Button1->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_TRUE(openAfterError);
  ASSERT_EQ(errors.Messages.size(), 1);
  EXPECT_TRUE(errors.Messages[0].contains("shot.png")) << errors.Messages[0].toStdString();
}

// The picture is larger than the view in both directions. Everything is measured inside the
// callback, while the form is on show, and judged after exec has returned.
TEST_F(PreviewDialog, EscDoesNotCloseAndALargePictureScrolls) {
  form.AssignPicture(Thumbnail<TPngImage>(1000, 700));
  bool openAfterEsc = false;
  int horizontalRange = 0;
  int verticalRange = 0;
  QPoint bars;       // the scroll bars' values
  QPoint shownFrom;  // the picture's point at the top left of the view
  int handleGrey = 0;
  int trackGrey = 0;
  WhenModalOpens([&](QWidget*) {
    QTest::keyClick(&form, Qt::Key_Escape);
    openAfterEsc = form.isVisible();
    horizontalRange = form.ScrollBox1->horizontalScrollBar()->maximum();
    verticalRange = form.ScrollBox1->verticalScrollBar()->maximum();
    bars = {form.ScrollBox1->horizontalScrollBar()->value(),
            form.ScrollBox1->verticalScrollBar()->value()};
    // Scrolling moves the picture to a negative position within the view, so the negated position
    // is the point at the view's corner: a picture at (-50, -20) shows from (50, 20).
    shownFrom = -form.Image1->pos();
    // Drawn so too: the handle, at the start of the track, is darker than the empty track.
    const QImage bar = form.ScrollBox1->horizontalScrollBar()->grab().toImage();
    const int y = bar.height() / 2;
    // Sampled at a quarter and at nine tenths of the bar's length, halfway up. With the value at 0
    // the handle must cover the first point and leave the second free.
    handleGrey = qGray(bar.pixel(bar.width() / 4, y));
    trackGrey = qGray(bar.pixel(bar.width() * 9 / 10, y));
    form.Button1->click();
  });
  form.exec();
  EXPECT_TRUE(openAfterEsc);
  EXPECT_GT(horizontalRange, 0);
  EXPECT_GT(verticalRange, 0);
  // The picture opens at its top left, and the bars say so.
  EXPECT_EQ(shownFrom, QPoint(0, 0));
  EXPECT_EQ(bars, QPoint(0, 0));
  // The handle must be darker by more than 40 grey levels: 180 against 230 passes, 200 against 230
  // does not.
  EXPECT_LT(handleGrey + 40, trackGrey);
  // The picture keeps its full size and is not scaled to the view.
  EXPECT_EQ(form.Image1->size(), QSize(1000, 700));
}

// --- Watermark settings ---

TEST(WatermarkDialogRule, WebAddressesAreNotHandedToTheFileDialog) {
  // The scheme and its colon are enough, in any case of letters. The second list shows the limits:
  // no colon, a longer scheme, a leading blank and "file:" all count as local.
  for (const char* web : {"http://x/logo.png", "HTTPS://x", "Ftp:logo", "http:"}) {
    EXPECT_TRUE(IsWebAddress(web)) << web;
  }
  for (const char* local : {"/img/logo.png", "", "http", "httpx://x", " http://x", "file:/a"}) {
    EXPECT_FALSE(IsWebAddress(local)) << local;
  }
}

TEST(WatermarkDialogRule, TabGoesFromTheButtonsThroughTheFields) {
  TForm3 form;
  QStringList order;
  QWidget* control = form.Button1;
  // The focus chain is a ring, so the walk ends when it is back at Button1. It also passes through
  // widgets that Tab skips, which the focus policy filters out.
  do {
    if (control->focusPolicy() & Qt::TabFocus) order << control->objectName();
    control = control->nextInFocusChain();
  } while (control != form.Button1);
  EXPECT_EQ(order.join(' ').toStdString(),
            "Button1 Button2 Edit6 Edit7 ComboBox1 ComboBox3 Edit8 Edit10 ColorBox1 CheckBox2 "
            "Button3");
}

// The form is filled from one set of settings and applied to another, so a test can see which
// fields OK has really written.
class WatermarkDialog : public ::testing::Test {
 protected:
  WatermarkDialog() {
    // Each value differs from what the tests enter later, so a field that is not copied back
    // shows.
    stored.File = "/old/logo.png";
    stored.Alpha = 40;
    stored.HAlign = 2;
    stored.VAlign = 1;
    stored.HIndent = 7;
    stored.VIndent = 8;
    stored.CustonTrColor = true;
    stored.TrColor = 0x00FF00;
    form.Fill(stored);
    // OK reaches the settings only through this handler; the form itself is not given a place to
    // write to.
    form.OnApply = [this](TForm3& sender) { sender.ReadInto(applied); };
    // Starts as a copy, so a field that was never written keeps its old value and can be told from
    // one that was.
    applied = stored;
  }

  TWatermarkSettings stored;
  TWatermarkSettings applied;
  TForm3 form;
};

TEST_F(WatermarkDialog, OkCopiesEveryFieldBack) {
  WhenModalOpens([this](QWidget*) {
    form.Edit6->setText("/new/mark.bmp");
    form.Edit7->setText("150");
    form.ComboBox1->setCurrentIndex(0);
    form.ComboBox3->setCurrentIndex(2);
    form.Edit8->setText("-3");
    // The dollar sign marks a hexadecimal number, so "$10" is read as 16. The indent above shows
    // that negative numbers are accepted.
    form.Edit10->setText("$10");
    form.CheckBox2->setChecked(false);
    form.ColorBox1->SetSelected(0xFFFFFF);
    form.Button1->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(applied.File, "/new/mark.bmp");
  EXPECT_EQ(applied.Alpha, 150);
  EXPECT_EQ(applied.HAlign, 0);
  EXPECT_EQ(applied.VAlign, 2);
  EXPECT_EQ(applied.HIndent, -3);
  EXPECT_EQ(applied.VIndent, 16);
  EXPECT_FALSE(applied.CustonTrColor);
  EXPECT_EQ(applied.TrColor, 0xFFFFFF);
}

// This colour is not among the named ones, so the box must carry it as it is. OK is pressed
// without touching the box, and the value must not turn into a listed colour.
TEST_F(WatermarkDialog, AnUntouchedUnlistedKeyColourSurvivesOk) {
  stored.TrColor = 0x00123456;
  form.Fill(stored);
  WhenModalOpens([this](QWidget*) { form.Button1->click(); });
  form.exec();
  EXPECT_EQ(applied.TrColor, 0x00123456);
}

// The fields are read in order, straight into the settings, and nothing is rolled back. File is
// written, Alpha fails on "x", and the alignment and indent after it are not reached, though both
// were edited. Cancelling afterwards does not restore File.
TEST_F(WatermarkDialog, AConversionErrorKeepsTheEarlierFieldsAndTheDialogOpen) {
  TErrorRecorder errors;
  bool openAfterError = false;
  WhenModalOpens([&](QWidget*) {
    form.Edit6->setText("/new/mark.bmp");
    form.Edit7->setText("x");
    form.ComboBox1->setCurrentIndex(0);
    form.Edit8->setText("99");
    form.Button1->click();
    openAfterError = form.isVisible();
    form.Button2->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_TRUE(openAfterError);
  EXPECT_EQ(errors.Messages, QStringList{"'x' is not a valid integer value"});
  EXPECT_EQ(applied.File, "/new/mark.bmp");
  EXPECT_EQ(applied.Alpha, 40);
  EXPECT_EQ(applied.HAlign, 2);
  EXPECT_EQ(applied.HIndent, 7);
}

// Without the handler a click on OK does not even close the dialog, so Esc has to end exec.
TEST_F(WatermarkDialog, OkWithoutAnApplyHandlerDoesNothing) {
  form.OnApply = nullptr;
  bool openAfterOk = false;
  WhenModalOpens([&](QWidget*) {
    form.Button1->click();
    openAfterOk = form.isVisible();
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_TRUE(openAfterOk);
}

TEST_F(WatermarkDialog, BrowsePresetsLocalPathsButNotWebAddresses) {
  QTemporaryDir dir;
  const QString first = dir.filePath("first.png");
  const QString second = dir.filePath("second.png");
  // Created empty, so that both paths name files that exist.
  for (const QString& path : {first, second}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  TFileDialogSeen seen;
  form.Edit6->setText(first);
  AnswerNextFileDialog(second, &seen);
  // Called directly, with the form not shown: only the file dialog opens, and its answer must be
  // waiting by then.
  form.Button3Click();
  EXPECT_EQ(seen.Title, "Watermark Image");
  EXPECT_EQ(seen.Selected, QStringList{first});
  EXPECT_EQ(form.Edit6->text(), second);

  // A web address leaves the file name of the previous use.
  form.Edit6->setText("http://example.com/logo.png");
  // The empty path stands for a cancelled dialog, which must leave the edit field as it was. The
  // recorder is used again and now holds the preselection of this second call.
  AnswerNextFileDialog(QString(), &seen);
  form.Button3Click();
  EXPECT_EQ(seen.Selected, QStringList{second});
  EXPECT_EQ(form.Edit6->text(), "http://example.com/logo.png");
}

// --- User agents ---

class UserAgentsDialog : public ::testing::Test {
 protected:
  TForm4 form;
  // This flag and the list below are handed to Execute, which changes them only when OK is
  // accepted.
  bool rotateUA = true;
  QStringList userAgents{"First", "Second"};
};

// The entered text has an empty line and one of three blanks. The first is dropped, while the
// second is kept as an agent. The list is shown with a line end after every entry, the last one
// included.
TEST_F(UserAgentsDialog, ShowsTheListAndDropsOnlyEmptyLines) {
  QString shown;
  WhenModalOpens([&](QWidget*) {
    shown = form.Memo1->toPlainText();
    form.Memo1->setPlainText("A\n\nB\n   \n");
    form.CheckBox1->setChecked(false);
    form.Button1->click();
  });
  EXPECT_TRUE(form.Execute(rotateUA, userAgents));
  EXPECT_EQ(shown, "First\nSecond\n");
  EXPECT_EQ(userAgents, QStringList({"A", "B", "   "}));
  EXPECT_FALSE(rotateUA);
}

// A memo of line ends alone holds no agents. The answer to the message box is set up before the
// click, because the warning blocks until it is closed. The dialog then stays open, and leaving it
// with Button2 changes neither value.
TEST_F(UserAgentsDialog, RotationWithoutAgentsIsRefusedWithAWarning) {
  TShownMessage warning;
  bool openAfterWarning = false;
  WhenModalOpens([&](QWidget*) {
    form.Memo1->setPlainText("\n\n");
    form.CheckBox1->setChecked(true);
    CloseNextMessageBox(warning);
    form.Button1->click();
    openAfterWarning = form.isVisible();
    form.Button2->click();
  });
  EXPECT_FALSE(form.Execute(rotateUA, userAgents));
  EXPECT_TRUE(openAfterWarning);
  EXPECT_EQ(warning.Caption, "User Agents");
  EXPECT_EQ(warning.Text, "Please, enter one or more User Agents");
  EXPECT_EQ(warning.Icon, QMessageBox::Warning);
  EXPECT_TRUE(rotateUA);
  EXPECT_EQ(userAgents, QStringList({"First", "Second"}));
}

// An empty list is refused only together with rotation; with rotation off it is accepted and
// replaces the old entries.
TEST_F(UserAgentsDialog, NoRotationAndAnEmptyMemoEmptiesTheList) {
  WhenModalOpens([&](QWidget*) {
    form.Memo1->clear();
    form.CheckBox1->setChecked(false);
    form.Button1->click();
  });
  EXPECT_TRUE(form.Execute(rotateUA, userAgents));
  EXPECT_TRUE(userAgents.isEmpty());
  EXPECT_FALSE(rotateUA);
}

// The same form is executed twice. The text typed before Esc must not come back, since each
// showing fills the memo from the caller's list.
TEST_F(UserAgentsDialog, CancelKeepsTheCallersValuesAndTheNextShowingRefills) {
  WhenModalOpens([&](QWidget*) {
    form.Memo1->setPlainText("Edited");
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_FALSE(form.Execute(rotateUA, userAgents));
  EXPECT_EQ(userAgents, QStringList({"First", "Second"}));
  EXPECT_TRUE(rotateUA);

  QString shown;
  WhenModalOpens([&](QWidget*) {
    shown = form.Memo1->toPlainText();
    form.Button2->click();
  });
  form.Execute(rotateUA, userAgents);
  EXPECT_EQ(shown, "First\nSecond\n");
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// Headers and cookies come back one a line; a malformed one keeps the dialog open and is named
// without its value.
TEST(RunOptionsDialog, RequestsComeBackByLineAndAMalformedOneIsRefusedMasked) {
  TSettings settings;
  settings.Preparation.Headers = {"A: 1"};
  // The dialog is never executed: its click handlers run directly, and result() tells how it would
  // have closed.
  TRunSettingsDialog dialog;
  dialog.Fill(settings);
  EXPECT_EQ(dialog.RequestHeaders->toPlainText(), "A: 1");
  // Blanks around a header are trimmed and the empty line is dropped, so two headers come back.
  dialog.RequestHeaders->setPlainText(" A: 1 \n\nB: 2");
  dialog.Cookies->setPlainText("session=abc; path=/");
  dialog.Proxy->setText("socks5://u:p@proxy.example:1080");
  dialog.DarkMode->setChecked(true);
  dialog.OkButton->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  dialog.ReadInto(settings);
  EXPECT_EQ(settings.Preparation.Headers, QStringList({"A: 1", "B: 2"}));
  EXPECT_EQ(settings.Preparation.Cookies, QStringList({"session=abc; path=/"}));
  EXPECT_EQ(settings.Preparation.Proxy, "socks5://u:p@proxy.example:1080");
  EXPECT_TRUE(settings.Preparation.Dark);

  // The first OK left the result at Accepted. Reset here, or the last check could not tell a
  // refusal from that earlier success.
  dialog.setResult(QDialog::Rejected);
  // Has no "=", so it cannot be a cookie. The message must show "***" in place of the text, which
  // could be a secret.
  dialog.Cookies->setPlainText("session-secret");
  testing::TShownMessage shown;
  testing::CloseNextMessageBox(shown);
  dialog.OkButton->click();
  EXPECT_EQ(shown.Text, "Cookies, one \"name=value; domain=...\" a line:\n***\nit has no name=value");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vistrel
