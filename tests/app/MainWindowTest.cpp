// The main window on a scripted browser, headless: controls, settings, single-page actions,
// dialogs, start-up and shut-down.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CaptionCheck.h"
#include "MainWindowFixture.h"
#include "ScriptedAsyncPage.h"
#include "ScriptedBrowser.h"
#include "UnopenableFile.h"
#include "WidgetTesting.h"
#include "app/BrowserPanel.h"
#include "app/Caption.h"
#include "app/LinkLabel.h"
#include "app/MainWindow.h"
#include "dialogs/RunSettingsDialog.h"
#include "app/StatusBar.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"
#include "settings/AppFolder.h"

namespace vistrel {
namespace {

using testing::AnswerNextFileDialog;
using testing::CloseNextMessageBox;
using testing::ScriptedBrowser;
using testing::TErrorRecorder;
using testing::TFileDialogSeen;
using testing::TShownMessage;
using testing::WhenModalOpens;

// Every key differs from its start-up value; the window must write it back byte for byte.
const char kChangedSettings[] =
    "DomainsFile=/data/list.txt\r\n"
    "IEWidth=1024\r\n"
    "IEHeight=$300\r\n"
    "OutFolder=shots\r\n"
    "ThumbSizeMode=1\r\n"
    "ThumbSize=25\r\n"
    "ThumbMaxWidth= 300\r\n"
    "ThumbMaxHeight=-5\r\n"
    "LoadTimeout=abc\r\n"
    "ThumnailDelay=3\r\n"
    "CloseOnComplete=1\r\n"
    "RemoveScrollbars=1\r\n"
    "Mode=1\r\n"
    "Domain=example.com\r\n"
    "AutoWidth=1\r\n"
    "AutoHeight=1\r\n"
    "OutFileName=3\r\n"
    "OutFormat=1\r\n"
    "JPEGQuality=75\r\n"
    "IncludeQueryParams=1\r\n"
    "AddWatermark=1\r\n"
    "WatermarkFile=/marks/logo.png\r\n"
    "WatermarkAlpha=80\r\n"
    "WatermarkHAlign=2\r\n"
    "WatermarkVAlign=1\r\n"
    "WatermarkHIndent=-5\r\n"
    "WatermarkVIndent=7\r\n"
    "WatermarkCustonTrColor=1\r\n"
    "WatermarkTrColor=1193046\r\n"
    "UserAgentsN=2\r\n"
    "UserAgents1=Agent One\r\n"
    "UserAgents2=Agent Two\r\n"
    "RotateUA=1\r\n"
    "WriteReport=0\r\n"
    "SkipExisting=1\r\n"
    "Retries=2\r\n"
    "Engine=1\r\n"
    "AllowLocalFiles=1\r\n"
    "PageMemoryLimit=1024\r\n"
    "PagesAtOnce=4\r\n"
    "WaitMode=1\r\n"
    "QuietMs=250\r\n"
    "PreScroll=0\r\n"
    "MemoryBudget=700\r\n"
    "AllowInternal=1\r\n"
    "Consent=2\r\n"
    "FreezeMotion=0\r\n"
    "WriteDatabase=1\r\n"
    "KeepCapture=1\r\n";

// Buttons, check boxes and radio buttons share QAbstractButton, so the first cast covers all
// three. For an edit or a combo box the caption is its present content. A null pointer or a widget
// of some other class fails every cast and gives an empty string.
QString Caption(const QWidget* control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
  return QString();
}

// Tests run against the real TForm1 while its browser and run pages are scripted. Create() must
// come before anything that uses form, browser, Preview() or WatermarkSettings(). Settings and
// error recorders that should affect start-up have to be in place before Create().
class MainWindow : public testing::MainWindowFixture {
 protected:
  // A window whose browser and run pages are scripted.
  TForm1& Create(const QStringList& arguments = {}) {
    CreateWindow(arguments, [this](TBrowserPanel&) -> std::unique_ptr<IWebBrowser> {
      auto scripted = std::make_unique<ScriptedBrowser>();
      // The raw pointer is taken before ownership leaves with the return value. The fixture only
      // borrows the browser and must not use the pointer once the receiver has destroyed it.
      browser = scripted.get();
      return scripted;
    });
    // The maker ignores the engine it is asked for, so a run gets the same scripted pages
    // whichever TRunEngine the settings choose.
    form->SetPageFactoryMaker(
        [this](TRunEngine) { return std::make_unique<testing::ScriptedPageFactory>(pages); });
    return *form;
  }

  // findChild searches the window's whole object tree by class and gives null when there is no
  // match. These two helpers dereference the result unchecked, so the dialogs must exist as
  // children of the window as soon as Create() has returned.
  TForm2& Preview() { return *form->findChild<TForm2*>(); }
  TForm3& WatermarkSettings() { return *form->findChild<TForm3*>(); }

  // Null until the window asks for its browser during Create(); a further Create() points it at
  // the new window's browser.
  ScriptedBrowser* browser = nullptr;
  testing::AsyncPageWorld pages;
};

// Child positions are relative to the parent widget, not to the window. That is why RadioButton3
// at (8, 16) does not collide with RadioButton1 at (8, 14): the first sits inside GroupBox1.
TEST_F(MainWindow, ControlsStartWhereAndAsTheWindowIsKnown) {
  const QString folder = dir.path();
  struct Row {
    const char* name;
    QRect geometry;  // an empty size: the control is as wide as its caption
    // An empty string means that the caption is not compared, as for Label1, whose text depends on
    // the current year once the window is shown.
    QString caption;
  } rows[] = {
      {"RadioButton1", {8, 14, 121, 17}, "Domains/URLs File:"},
      {"Edit1", {136, 13, 458, 21}, folder + "/domains.txt"},
      {"Button1", {600, 11, 25, 23}, "..."},
      {"RadioButton2", {8, 41, 121, 17}, "Single Domain/URL:"},
      {"Edit7", {136, 40, 370, 21}, ""},
      {"Button5", {512, 39, 113, 29}, "Load Domain/URL"},
      {"Label2", {8, 78, 121, 13}, "Web Page Size - Width:"},
      {"Edit2", {136, 75, 41, 21}, "1200"},
      {"Label3", {192, 78, 0, 0}, "Height:"},
      {"Edit3", {232, 75, 41, 21}, "800"},
      {"Label14", {296, 78, 0, 0}, "Load Timeout (sec):"},
      {"Edit6", {400, 75, 41, 21}, "10"},
      {"Label18", {464, 78, 0, 0}, "Delay (sec):"},
      {"Edit11", {536, 75, 41, 21}, "0"},
      {"Label4", {8, 104, 121, 13}, "Output Folder:"},
      {"Edit4", {135, 100, 458, 21}, folder},
      {"Button2", {600, 99, 25, 23}, "..."},
      {"Label16", {8, 131, 121, 13}, "Output File Name:"},
      {"ComboBox1", {136, 128, 169, 21}, "Domain"},
      {"CheckBox4", {320, 129, 137, 17}, "Include Query Params"},
      {"Label17", {56, 163, 0, 0}, "Output Format:"},
      {"ComboBox2", {136, 160, 81, 21}, "JPEG"},
      {"Label13", {256, 163, 0, 0}, "JPEG Quality (1-100):"},
      {"Edit10", {376, 160, 38, 21}, "90"},
      {"CheckBox5", {256, 193, 81, 17}, "Watermark"},
      {"Button7", {344, 189, 79, 25}, "Settings.."},
      {"GroupBox1", {640, 8, 145, 113}, "Thumbnail Size"},
      {"RadioButton3", {8, 16, 89, 33}, "Percent of original size:"},
      {"Edit5", {104, 21, 33, 21}, "50"},
      {"RadioButton4", {8, 56, 121, 17}, "Max. width / height"},
      {"Edit8", {24, 80, 49, 21}, "500"},
      {"Edit9", {88, 80, 49, 21}, "400"},
      {"CheckBox1", {648, 136, 113, 17}, "Remove Scrollbars"},
      {"CheckBox2", {648, 160, 97, 17}, "Auto Width"},
      {"CheckBox3", {648, 184, 97, 17}, "Auto Height"},
      {"Label7", {449, 152, 0, 0}, "Processed Domains/URLs:"},
      {"Label8", {608, 152, 0, 0}, "0"},
      {"Label9", {449, 172, 0, 0}, "Good Thumbnails:"},
      {"Label10", {608, 172, 0, 0}, "0"},
      {"Label11", {449, 192, 0, 0}, "Failed (timeout or HTTP error):"},
      {"Label12", {608, 192, 0, 0}, "0"},
      {"Label5", {449, 212, 0, 0}, "Elapsed Time:"},
      {"Label6", {520, 212, 0, 0}, "0:00:00"},
      {"Button9", {648, 207, 140, 25}, "Rotate User Agents..."},
      {"Button6", {648, 238, 140, 29}, "Grab Thumbnail"},
      {"CheckBox6", {449, 238, 129, 17}, "Close on complete"},
      {"Label1", {16, 200, 0, 0}, ""},
      {"Label15", {16, 224, 0, 0}, ""},
      {"Button8", {128, 224, 89, 29}, "Donate!"},
      {"Button3", {252, 232, 81, 29}, "Start"},
      {"Button4", {340, 232, 83, 29}, "Stop"},
      {"ScrollBox1", {8, 273, 777, 352}, ""},
      {"Panel1", {0, 0, 1200, 800}, ""},
  };
  Create();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto* control = form->findChild<QWidget*>(row.name);
    // A missing name ends the test here, since the checks below would dereference null.
    ASSERT_NE(control, nullptr);
    // A QRect of width and height 0 is empty. Such controls take their width from the caption's
    // font metrics, which differ between machines, so only the top left corner is compared.
    if (row.geometry.isEmpty()) {
      EXPECT_EQ(control->pos(), row.geometry.topLeft());
    } else {
      EXPECT_EQ(control->geometry(), row.geometry);
    }
    if (!row.caption.isEmpty()) {
      EXPECT_EQ(Caption(control), row.caption);
    }
  }
  EXPECT_TRUE(form->RadioButton1->isChecked());
  EXPECT_TRUE(form->RadioButton3->isChecked());
  EXPECT_EQ(form->ComboBox1->count(), 4);
  EXPECT_EQ(form->ComboBox2->count(), 2);
  EXPECT_EQ(form->Timer1->interval(), 500);
  EXPECT_FALSE(form->Timer1->isActive());
  // The outer size and the status bar are compared after showing, when the layout has been
  // applied. The bar ends flush with the window: 640 + 19 = 659.
  form->show();
  EXPECT_EQ(form->size(), QSize(794, 659));
  EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, 640, 794, 19));
}

// Installed, the program's folder cannot be written: a first start proposes the list and the
// thumbnails in the user's pictures folder, under a fresh home. A copy of the program in a
// folder of the user's own keeps them beside it.
TEST_F(MainWindow, FirstStartProposesFoldersTheUserCanWrite) {
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  // With no user directory settings in the fresh configuration folder, the pictures folder is the
  // plain Pictures under the new home, which the expectations below count on.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  // The guard restores both variables however the test ends, so later tests in this process do not
  // inherit the temporary home. It is declared after that folder and therefore runs before the
  // folder is deleted.
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
  });
  // No one may create files in /proc, not even root.
  form = std::make_unique<TForm1>(
      QStringLiteral("/proc"), QStringList{},
      [](TBrowserPanel&) -> std::unique_ptr<IWebBrowser> {
        // This window is built without Create() because its program folder has to be /proc. Its
        // browser is not recorded, so the fixture's browser pointer stays null until Create() runs
        // below.
        return std::make_unique<ScriptedBrowser>();
      },
      TWaitSystem::Default());
  EXPECT_EQ(form->Edit1->text(), home.filePath("Pictures/Vistrel/domains.txt"));
  EXPECT_EQ(form->Edit4->text(), home.filePath("Pictures/Vistrel"));

  // The second window uses the fixture's own temporary folder, which is writable, so both
  // proposals stay beside the program although the changed home is still in force.
  Create();
  EXPECT_EQ(form->Edit1->text(), dir.filePath("domains.txt"));
  EXPECT_EQ(form->Edit4->text(), dir.path());
}

TEST_F(MainWindow, EveryCaptionFitsItsPlace) {
  Create();
  // CaptionProblems returns its findings as text, so a failure prints what does not fit instead of
  // a bare false.
  EXPECT_EQ(testing::CaptionProblems(*form), "");
}

// The visible controls among parent's children, with their names.
QList<QWidget*> VisibleControls(const QWidget& parent) {
  QList<QWidget*> controls;
  // Only direct children are taken, because their geometry() values share one coordinate system,
  // that of the parent. Deeper levels need a call of their own.
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Unnamed widgets are mostly Qt's internal helpers. Child windows such as dialogs are left out
    // because their geometry is in screen coordinates and would give false overlaps.
    if (child->isVisible() && !child->objectName().isEmpty() && !child->isWindow())
      controls << child;
  }
  return controls;
}

// Rectangles of siblings that overlap, and rectangles that leave their parent.
QStringList GeometryProblems(const QWidget& parent) {
  QStringList problems;
  const QList<QWidget*> controls = VisibleControls(parent);
  // Starting j at i + 1 compares each pair once: four controls give six comparisons, and no
  // control is tested against itself.
  for (qsizetype i = 0; i < controls.size(); ++i) {
    const QRect rect = controls[i]->geometry();
    if (!parent.rect().contains(rect))
      problems << controls[i]->objectName() + " leaves " + parent.objectName();
    for (qsizetype j = i + 1; j < controls.size(); ++j) {
      // Rectangles that merely touch do not intersect. One at x = 8 with width 121 ends at pixel
      // 128, so a neighbour starting at 129 is accepted.
      if (rect.intersects(controls[j]->geometry()))
        problems << controls[i]->objectName() + " covers " + controls[j]->objectName();
    }
  }
  return problems;
}

// Every control lies inside the window and clear of its neighbours, at the start-up size and
// when the window is made as small as it goes or large.
TEST_F(MainWindow, NoControlIsClippedOrCovered) {
  Create();
  // The window must be shown first: children of a hidden window are not visible, VisibleControls
  // would return nothing and the test would pass without checking a thing.
  form->show();
  // The list is evaluated once, before any resize, so its first entry is the start-up size. Qt
  // raises 200 x 150 to the window's minimum size, which makes it the smallest layout a user can
  // reach.
  for (const QSize size : {form->size(), QSize(200, 150), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    form->resize(size);
    // Layout changes may wait in the event queue; without this the old geometry could be measured.
    QCoreApplication::processEvents();
    QStringList problems = GeometryProblems(*form->centralWidget());
    problems += GeometryProblems(*form->GroupBox1);
    if (!form->rect().contains(form->centralWidget()->geometry()))
      problems << "the controls leave the window";
    EXPECT_EQ(problems.join("; "), "");
  }
}

// The Options dialog's controls, its groups' included, lie inside it and clear of each other.
TEST_F(MainWindow, NoOptionsControlIsClippedOrCovered) {
  TRunSettingsDialog options;
  options.show();
  QCoreApplication::processEvents();
  QStringList problems = GeometryProblems(options);
  // findChildren is recursive here, so nested groups are found too, while GeometryProblems looks
  // only one level down from each.
  for (const QGroupBox* group : options.findChildren<QGroupBox*>()) problems += GeometryProblems(*group);
  EXPECT_EQ(problems.join("; "), "");
}

// The status bar's panels, the run's text, its progress bar and the report link each keep a
// part of the bar of their own and show their text inside it, however long, at any width.
TEST_F(MainWindow, StatusBarPartsNeverOverlap) {
  Create();
  form->show();
  TStatusBar& bar = *form->StatusBar1;
  bar.SetPanelText(0, "Waiting for the page to finish loading and to settle");
  bar.SetPanelText(1, "http://a-rather-long-host-name.example.com/" + QString(300, 'p'));
  // Runs the same measurement for each state of one bar. The state and width go into the trace,
  // because the failing line alone would not tell which combination broke.
  const auto check = [&](const char* state) {
    // The first width is deliberately below the minimum; Qt raises it, so the bar must still hold
    // its parts when the user tries to shrink the window further.
    for (const int width : {form->minimumWidth() - 100, form->minimumWidth(), 1000, 1600}) {
      SCOPED_TRACE(std::string(state) + " at " + std::to_string(width));
      form->resize(width, form->height());
      QCoreApplication::processEvents();
      QList<QRect> parts;
      for (QLabel* label : bar.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        // A label may be larger than the parent that clips it. Both rectangles are mapped into the
        // bar's coordinates and intersected, so only the part a user can see counts as shown.
        const QRect shown = QRect(label->mapTo(&bar, QPoint()), label->size())
                                .intersected(QRect(label->parentWidget()->mapTo(&bar, QPoint()),
                                                   label->parentWidget()->size()));
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        // The margin is taken off on both sides: a label showing 100 pixels with a margin of 2 has
        // 96 left for its text.
        EXPECT_LE(needed, shown.width() - label->margin() * 2) << label->text().toStdString();
        parts << shown;
      }
      for (QProgressBar* progress : bar.findChildren<QProgressBar*>()) {
        // Progress bars join the same list as the labels, so the loop below also catches a bar
        // lying over text.
        if (progress->isVisible())
          parts << QRect(progress->mapTo(&bar, QPoint()), progress->size());
      }
      for (qsizetype i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(bar.rect().contains(parts[i])) << i;
        for (qsizetype j = i + 1; j < parts.size(); ++j)
          EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " and " << j;
      }
    }
  };
  check("idle");
  // The calls follow the order of a real run, and the long panel texts set above stay in place, so
  // each state has to share the bar with them.
  bar.ShowRunStarted();
  bar.ShowRunProgress(3, 40, "3 of 40, ETA 0:01:23");
  check("running");
  bar.ShowRunSummary("Good 36, failed 3, skipped 1, elapsed 0:02:05", "/tmp/out/report.html");
  check("done");
}

// Start depends on the chosen mode as well as on the values. An empty single domain disables it
// only while RadioButton2 is chosen; back in list mode, a thumbnail size of 101 percent, one above
// the limit, disables it again.
TEST_F(MainWindow, StartsIdleWithStartEnabledForTheStartUpValues) {
  Create();
  EXPECT_TRUE(form->Button3->isEnabled());
  EXPECT_FALSE(form->Button4->isEnabled());
  EXPECT_FALSE(form->Button5->isEnabled());
  EXPECT_TRUE(form->Button6->isEnabled());
  form->Edit7->setText("example.com");
  EXPECT_TRUE(form->Button5->isEnabled());
  form->RadioButton2->click();
  form->Edit7->clear();
  EXPECT_FALSE(form->Button3->isEnabled());
  form->RadioButton1->click();
  form->Edit5->setText("101");
  EXPECT_FALSE(form->Button3->isEnabled());
}

TEST_F(MainWindow, WhileRunningOnlyStopIsEnabledUntilItIsPressed) {
  Create();
  // With a domain entered, Button5 would be enabled when idle, so finding it disabled below is due
  // to the run alone.
  form->Edit7->setText("example.com");
  // Begin() puts the run into its started state directly, without pressing Start; the controls
  // have to be refreshed by hand afterwards.
  form->FRun->Begin();
  form->UpdateControls();
  for (QWidget* control : std::initializer_list<QWidget*>{
           form->Edit1, form->Edit10, form->CheckBox5, form->Button6, form->Button7, form->Button9,
           form->Button3, form->Button5}) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
  EXPECT_TRUE(form->Button8->isEnabled());
  EXPECT_TRUE(form->Button4->isEnabled());
  // The press is recorded as a request on the run, and the button is disabled at once so that it
  // cannot be pressed twice.
  form->Button4->click();
  EXPECT_TRUE(form->FRun->StopRequested());
  EXPECT_FALSE(form->Button4->isEnabled());
}

TEST_F(MainWindow, BadSizeEditsAreRestoredFromThePanelAndGoodOnesApplied) {
  Create();
  form->show();
  form->activateWindow();
  // Focus changes reach the edits only in an active window. Without activation the width edit
  // would not notice being left, so the test stops here if the platform refuses.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->Edit2->setFocus();
  form->Edit2->setText("wide");
  form->Edit3->setFocus();  // leaving the width edit
  EXPECT_EQ(form->Edit2->text(), "1200");
  form->Edit3->setText("1024");
  // Return applies the height while the focus stays in the edit. The width remains 1200 because
  // the bad entry was replaced by the panel's own width.
  QTest::keyClick(form->Edit3, Qt::Key_Return);
  EXPECT_EQ(form->Panel1->size(), QSize(1200, 1024));
}

// Every action that would show a page at the typed size refuses one the engines cannot draw,
// with the window's own message; the panel keeps its size and nothing is loaded.
TEST_F(MainWindow, APageSizeTheEnginesCannotDrawIsRefusedByEveryActionThatUsesIt) {
  Create();
  TErrorRecorder errors;
  form->Edit7->setText("example.com");
  // A disabled button ignores click(), so all three actions must be enabled first. They stay
  // enabled for the sizes below, which are valid numbers; the refusal comes only when an action is
  // pressed.
  form->UpdateControls();
  const std::pair<const char*, const char*> sizes[] = {
      {"2147483647", "800"}, {"1200", "32769"}, {"8192", "8192"}};
  // The first two sizes break the limit for one side, 32769 by a single pixel. In the third each
  // side is allowed, but 8192 x 8192 = 67108864 exceeds the 33554432 pixels allowed in all. The
  // first would also overflow a 32-bit product.
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(width + std::string(" x ") + height);
    form->Edit2->setText(width);
    form->Edit3->setText(height);
    for (QPushButton* action : {form->Button3, form->Button5, form->Button6}) {
      // Cleared before each click, so the count of one below belongs to this action alone.
      errors.Messages.clear();
      action->click();
      ASSERT_EQ(errors.Messages.size(), 1) << action->text().toStdString();
      EXPECT_EQ(errors.Messages[0],
                QStringLiteral("The web page size %1 x %2 is more than the engines draw: at most "
                               "32768 pixels a side and 33554432 in all")
                    .arg(width, height));
    }
  }
  EXPECT_EQ(form->Panel1->size(), QSize(1200, 800));
  EXPECT_TRUE(browser->navigations.empty());
  EXPECT_FALSE(form->FRun->Started());
}

TEST_F(MainWindow, SettingsAreReadIntoTheControlsAndWrittenBackUnchanged) {
  // The settings are read while the window is built, so the file has to exist before Create().
  WriteSettings(kChangedSettings);
  Create();
  EXPECT_EQ(form->Edit1->text(), "/data/list.txt");
  // The leading $ marks a hexadecimal number: $300 is 768. The edit keeps the text as typed, which
  // is how the value can be written back in the same form.
  EXPECT_EQ(form->Panel1->size(), QSize(1024, 0x300));
  EXPECT_TRUE(form->RadioButton4->isChecked());
  EXPECT_TRUE(form->RadioButton2->isChecked());
  EXPECT_EQ(form->ComboBox1->currentIndex(), 3);
  // OutFormat=1 chooses PNG, which has no quality. The window has not been shown, so isVisible()
  // would be false in any case; isVisibleTo() tells whether the edit itself is hidden.
  EXPECT_FALSE(form->Edit10->isVisibleTo(form.get()));
  EXPECT_TRUE(form->CheckBox5->isChecked());
  // The file stores the colour in decimal: 1193046 is 0x123456.
  EXPECT_EQ(form->FWatermark.TrColor, 0x123456);
  EXPECT_EQ(form->FUserAgents, QStringList({"Agent One", "Agent Two"}));
  EXPECT_TRUE(form->FRotateUA);
  EXPECT_EQ(form->FRetries, 2);
  EXPECT_EQ(form->FEngine, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the stored check opened nothing
  EXPECT_FALSE(form->Button3->isEnabled());               // the timeout is no number
  // Destroying the window writes the settings, so the file is compared only after this. Values
  // that are no valid numbers, such as LoadTimeout=abc, and the blank in " 300" must survive as
  // well.
  form.reset();
  EXPECT_EQ(ReadSettings(), QByteArray(kChangedSettings));
}

TEST_F(MainWindow, ClosingWithoutARunSavesTheStartUpValues) {
  // OutFileName=4 is one past the last of the four choices, 0 to 3, and falls back to 0. Keys
  // missing from the file keep their start-up values.
  WriteSettings("IEWidth=\r\nOutFileName=4\r\nUserAgentsN=0\r\n");
  Create();
  EXPECT_EQ(form->Edit2->text(), "1200");  // the empty width is restored from the panel
  EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
  form.reset();
  const QByteArray saved = ReadSettings();
  EXPECT_TRUE(saved.startsWith("DomainsFile=" + QDir(dir.path()).filePath("domains.txt").toUtf8() +
                               "\r\nIEWidth=1200\r\n"));
  EXPECT_TRUE(saved.contains("\r\nOutFileName=0\r\n"));
  EXPECT_TRUE(saved.contains("\r\nUserAgentsN=0\r\n"));
}

TEST_F(MainWindow, AnUnreadableSettingsFileIsReportedAndTheWindowStillOpens) {
  testing::MakeUnopenableFile(SettingsPath());
  // The recorder has to exist before Create(), because the error is reported while the window is
  // being built.
  TErrorRecorder errors;
  Create();
  ASSERT_EQ(errors.Messages.size(), 1);
  EXPECT_TRUE(errors.Messages[0].contains("vistrel.ini")) << errors.Messages[0].toStdString();
  EXPECT_EQ(form->Edit2->text(), "1200");
  EXPECT_TRUE(form->Button3->isEnabled());
  form.reset();  // closing writes a readable file in its place
  // The count is still one, so closing reported no further error.
  EXPECT_EQ(errors.Messages.size(), 1);
  EXPECT_TRUE(ReadSettings().contains("\r\nIEWidth=1200\r\n"));
}

TEST_F(MainWindow, ChoosersFillTheirEdits) {
  Create();
  QDir(dir.path()).mkpath("out");
  const QString list = dir.filePath("list.txt");
  QFile(list).open(QIODevice::WriteOnly);

  TFileDialogSeen seen;
  // The answer must be arranged before the click: the dialog is modal and the click handler does
  // not return until it is closed.
  AnswerNextFileDialog(list, &seen);
  form->Button1Click();
  EXPECT_EQ(seen.Selected, QStringList{dir.filePath("domains.txt")});
  EXPECT_EQ(form->Edit1->text(), list);

  // A relative folder is resolved against the program's folder and cleaned for the dialog, giving
  // "out" under the temporary folder. The null answer that follows stands for Cancel, after which
  // the edit must keep its text exactly as typed.
  form->Edit4->setText("out/../out/.");
  AnswerNextFileDialog(QString(), &seen);
  form->Button2Click();
  EXPECT_EQ(seen.Title, "Select Output Folder");
  EXPECT_EQ(seen.Directory, dir.filePath("out"));
  EXPECT_EQ(form->Edit4->text(), "out/../out/.");

  AnswerNextFileDialog(dir.filePath("out"));
  form->Button2Click();
  EXPECT_EQ(form->Edit4->text(), dir.filePath("out"));
}

TEST_F(MainWindow, LoadDomainLoadsTheSinglePageAndComesBack) {
  Create();
  form->Edit7->setText("example.com");
  form->Button5->click();
  ASSERT_FALSE(browser->navigations.empty());
  // An entry without a scheme is loaded over http.
  EXPECT_EQ(browser->navigations.back().first, "http://example.com");
  EXPECT_EQ(form->StatusBar1->PanelText(0), "Completed.");
  EXPECT_TRUE(form->Button5->isEnabled());
  // The window is still open here, so loading a page saves the settings by itself, without waiting
  // for the window to close.
  EXPECT_TRUE(ReadSettings().contains("\r\nDomain=example.com\r\n"));
}

// Nothing an entry holds may widen the window: a URL of any length is cut to its panel, and
// only a bounded part of it is kept.
TEST_F(MainWindow, ALongUrlNeitherWidensTheWindowNorIsKeptWhole) {
  Create();
  form->show();
  // Both measures are taken before any URL is set and serve as the reference for every later
  // check.
  const QSize size = form->size();
  const int minimumWidth = form->minimumSizeHint().width();
  TStatusBar& bar = *form->StatusBar1;
  const auto check = [&](const QString& url) {
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->minimumSizeHint().width(), minimumWidth);
    EXPECT_LE(bar.PanelText(1).size(), TStatusBar::kMaxPanelText);
    // PanelText is what the bar keeps and ShownText what it draws. When a URL is too long its
    // middle is dropped, so at least 40 characters at either end must remain.
    EXPECT_TRUE(bar.PanelText(1).startsWith(url.first(40)));
    EXPECT_TRUE(bar.PanelText(1).endsWith(url.last(40)));
    EXPECT_TRUE(bar.ShownText(1).startsWith("http://example.com/"));
    EXPECT_LE(bar.fontMetrics().horizontalAdvance(bar.ShownText(1)), bar.width());
  };
  // Through "Load Domain/URL", as far as its edit takes it...
  form->Edit7->setText("http://example.com/" + QString(20000, u'a') + "/end");
  form->Button5->click();
  check(form->Edit7->text());
  // ...and as a list's entry reaches the loader, whole.
  for (const qsizetype length : {qsizetype{20000}, qsizetype{1} << 20}) {
    const QString url = "http://example.com/" + QString(length, u'b') + "/end";
    bar.SetPanelText(1, url);
    check(url);
  }
  // Markup in a URL is text: never rendered, no image it names is loaded.
  for (const QLabel* panel : bar.findChildren<QLabel*>()) {
    // QLabel guesses the format by default and would treat text that looks like HTML as rich text,
    // so each label must be set to plain text explicitly.
    EXPECT_EQ(panel->textFormat(), Qt::PlainText);
  }
}

TEST_F(MainWindow, LoadDomainWithABadTimeoutShowsTheErrorAndComesBack) {
  Create();
  TErrorRecorder errors;
  form->Edit7->setText("example.com");
  // The timeout is converted before anything is loaded: the error leaves no navigation behind, and
  // the button must be usable again afterwards.
  form->Edit6->setText("ten");
  form->Button5->click();
  EXPECT_EQ(errors.Messages, QStringList{"'ten' is not a valid integer value"});
  EXPECT_TRUE(browser->navigations.empty());
  EXPECT_TRUE(form->Button5->isEnabled());
}

TEST_F(MainWindow, GrabClampsTheQualityAndPreviewsTheThumbnail) {
  Create();
  form->Edit10->setText("250");
  const TThumbnailImage* shown = nullptr;
  // Button6 opens a modal preview, so the handler is set up beforehand and runs while click() is
  // still waiting. The picture is inspected after closing, which requires the preview form to keep
  // it.
  WhenModalOpens([&](QWidget* modal) {
    shown = Preview().Picture();
    modal->close();
  });
  form->Button6->click();
  EXPECT_EQ(form->Edit10->text(), "100");
  ASSERT_NE(shown, nullptr);
  const auto* jpeg = dynamic_cast<const TJPEGImage*>(shown);
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->CompressionQuality, 100);
  EXPECT_EQ(shown->Bitmap().Width(), 598);
  EXPECT_EQ(shown->Bitmap().Height(), 398);
}

TEST_F(MainWindow, GrabAsPngIgnoresTheQualityEdit) {
  Create();
  form->ComboBox2->setCurrentIndex(1);
  // The same text would be an error for JPEG. For PNG the edit is neither read nor clamped, so it
  // keeps its content.
  form->Edit10->setText("none");
  TErrorRecorder errors;
  WhenModalOpens([](QWidget* modal) { modal->close(); });
  form->Button6->click();
  EXPECT_TRUE(errors.Messages.isEmpty());
  EXPECT_EQ(form->Edit10->text(), "none");
  EXPECT_NE(dynamic_cast<const TPngImage*>(Preview().Picture()), nullptr);
}

TEST_F(MainWindow, GrabStopsAtAMissingWatermarkOrABadNumber) {
  Create();
  // setChecked() does not emit clicked(), so the box changes without opening the watermark dialog
  // as a click would.
  form->CheckBox5->setChecked(true);
  form->FWatermark.File = dir.filePath("missing.png");
  TShownMessage message;
  CloseNextMessageBox(message);
  form->Button6->click();
  EXPECT_EQ(message.Caption, "Error");
  EXPECT_EQ(message.Text, "Watermark image file not found");
  EXPECT_EQ(message.Icon, QMessageBox::Critical);

  form->CheckBox5->setChecked(false);
  // Edit8 holds the maximum width, which the percent mode chosen at start-up does not need; a bad
  // number there still stops the grab.
  form->Edit8->setText("12px");
  TErrorRecorder errors;
  form->Button6->click();
  EXPECT_EQ(errors.Messages, QStringList{"'12px' is not a valid integer value"});
  EXPECT_EQ(Preview().Picture(), nullptr);
  // Both refusals come before the page is drawn.
  EXPECT_EQ(browser->draws, 0);
}

TEST_F(MainWindow, QualityEditFollowsTheChosenFormat) {
  Create();
  form->show();
  form->ComboBox2->setCurrentIndex(1);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the user,
  // so the test emits it itself.
  emit form->ComboBox2->activated(1);
  EXPECT_FALSE(form->Label13->isVisible());
  EXPECT_FALSE(form->Edit10->isVisible());
  form->ComboBox2->setCurrentIndex(0);
  emit form->ComboBox2->activated(0);
  EXPECT_TRUE(form->Edit10->isVisible());
}

TEST_F(MainWindow, WatermarkBoxIsCheckedOnlyWhenTheDialogIsConfirmed) {
  Create();
  const TWatermarkSettings before = form->FWatermark;
  // A click toggles the box before the dialog opens. Cancel, Button2, therefore has to undo the
  // check mark as well as drop the edited value; Button1 confirms both.
  WhenModalOpens([this](QWidget*) {
    WatermarkSettings().Edit7->setText("75");
    WatermarkSettings().Button2->click();
  });
  form->CheckBox5->click();
  EXPECT_FALSE(form->CheckBox5->isChecked());
  EXPECT_EQ(form->FWatermark.Alpha, before.Alpha);

  WhenModalOpens([this](QWidget*) {
    WatermarkSettings().Edit7->setText("75");
    WatermarkSettings().Button1->click();
  });
  form->CheckBox5->click();
  EXPECT_TRUE(form->CheckBox5->isChecked());
  EXPECT_EQ(form->FWatermark.Alpha, 75);

  // "Settings.." then Cancel changes nothing, the check box included.
  WhenModalOpens([this](QWidget*) {
    WatermarkSettings().Edit8->setText("99");
    WatermarkSettings().Button2->click();
  });
  form->Button7->click();
  EXPECT_TRUE(form->CheckBox5->isChecked());
  EXPECT_EQ(form->FWatermark.HIndent, 10);
}

TEST_F(MainWindow, UserAgentsDialogEditsTheWindowsList) {
  Create();
  auto* agents = form->findChild<TForm4*>();
  WhenModalOpens([agents](QWidget*) {
    agents->Memo1->setPlainText("UA one\nUA two");
    agents->CheckBox1->setChecked(true);
    agents->Button1->click();
  });
  form->Button9->click();
  EXPECT_EQ(form->FUserAgents, QStringList({"UA one", "UA two"}));
  EXPECT_TRUE(form->FRotateUA);
}

TEST_F(MainWindow, StartArgumentClicksAnEnabledStartOnceTheLoopRuns) {
  // Only the exact lower-case "-start" counts, and repeating it still gives one click. An empty
  // output folder leaves Start disabled, so the argument then clicks nothing.
  struct Case {
    QStringList arguments;
    QByteArray settings;
    int clicks;
  } cases[] = {
      {{"-start"}, "", 1},
      {{"-config", "x.ini", "-start", "-start"}, "", 1},
      {{"-Start", "/start", "--start", "-start=1"}, "", 0},
      {{"-start"}, "OutFolder=\r\n", 0},
      {{}, "", 0},
  };
  QFile(dir.filePath("domains.txt")).open(QIODevice::WriteOnly);
  TErrorRecorder errors;  // a run that Start may begin reports here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    WriteSettings(c.settings);
    Create(c.arguments);
    // The spy can be attached this late only because the click is posted to the event queue and
    // not made in the constructor.
    QSignalSpy clicks(form->Button3, &QPushButton::clicked);
    EXPECT_EQ(clicks.count(), 0);  // not before the loop runs
    // Delivers only the events posted to the window itself, so the start request runs without
    // entering the full event loop.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(clicks.count(), c.clicks);
  }
}

// Unattended, nobody would ever see Start disabled: the program says which value holds it back
// and ends with status 1 instead of waiting for ever.
TEST_F(MainWindow, UnattendedStartWithStartDisabledSaysWhyAndEnds) {
  // CloseOnComplete=1 together with "-start" is what makes the start unattended. 2147483647 is a
  // readable number outside 1 to 100, while "ten" is no number at all; both reasons appear in one
  // message, joined by a semicolon.
  WriteSettings("CloseOnComplete=1\r\nThumbSize=2147483647\r\nLoadTimeout=ten\r\n");
  Create({"-start"});
  form->show();
  QSignalSpy clicks(form->Button3, &QPushButton::clicked);
  ::testing::internal::CaptureStderr();
  QCoreApplication::sendPostedEvents(form.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Vistrel: Cannot start: ThumbSize '2147483647' is not a whole number between 1 and "
            "100; LoadTimeout 'ten' is not a whole number.\n");
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->ExitCode(), 1);
}

TEST_F(MainWindow, UnattendedStartWithAPageSizeTheEnginesCannotDrawSaysSoAndEnds) {
  // The width is a valid number, so it does not count among the values that disable Start. It is
  // refused for exceeding 32768, with the height taken from its start-up value of 800, and the
  // message goes to standard error.
  WriteSettings("CloseOnComplete=1\r\nIEWidth=100000\r\n");
  Create({"-start"});
  form->show();
  ::testing::internal::CaptureStderr();
  QCoreApplication::sendPostedEvents(form.get());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Vistrel: The web page size 100000 x 800 is more than the engines draw: at most 32768 "
            "pixels a side and 33554432 in all.\n");
  EXPECT_TRUE(browser->navigations.empty());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->ExitCode(), 1);
}

TEST_F(MainWindow, ShowingFillsInTheYearAndTheVersion) {
  Create();
  form->show();
  EXPECT_EQ(form->windowTitle(), "Vistrel" + VersionText(ProgramVersion()));
  const QString year = QString::number(QDate::currentDate().year());
  EXPECT_TRUE(form->Label1->text().contains("-" + year)) << form->Label1->text().toStdString();
  // A remaining percent sign would mean that a placeholder in the label's text was not filled in.
  EXPECT_FALSE(form->Label1->text().contains('%'));
}

// QDesktopServices calls its handler by slot name, so the recorder must be a QObject with
// Q_OBJECT. Declaring it in a .cpp file is why the moc output is included at the end.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }
};

TEST_F(MainWindow, PublisherLinksOpenThePublishersPage) {
  Create();
  form->show();
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("http", &recorder, "Open");
  QTest::mouseClick(form->Label15, Qt::LeftButton);
  form->Button8->click();
  // Unset before the assertion, which may leave the test early: the handler must not outlive the
  // recorder, a local object.
  QDesktopServices::unsetUrlHandler("http");
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[0], recorder.opened[1]);
  EXPECT_EQ(recorder.opened[0].path(), "/vistrel.php");
  EXPECT_EQ(recorder.opened[0].query(), "referer=vistrel2");
}

TEST_F(MainWindow, AnchoredControlsFollowTheWindowsEdges) {
  Create();
  form->show();
  // The window grows by 200 in width and 100 in height from 794 x 659. Edit1 stretches from 458 to
  // 658, Button1 and GroupBox1 move right by 200, ScrollBox1 grows both ways, and Button3 stays
  // where it was.
  form->resize(994, 759);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->Edit1->geometry(), QRect(136, 13, 658, 21));
  EXPECT_EQ(form->Button1->geometry(), QRect(800, 11, 25, 23));
  EXPECT_EQ(form->GroupBox1->pos(), QPoint(840, 8));
  EXPECT_EQ(form->ScrollBox1->geometry(), QRect(8, 273, 977, 452));
  EXPECT_EQ(form->Button3->pos(), QPoint(252, 232));
}

}  // namespace
}  // namespace vistrel

#include "MainWindowTest.moc"
