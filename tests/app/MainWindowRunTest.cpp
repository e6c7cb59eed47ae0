// The batch run as the main window drives it, on scripted pages: Start, the running state and
// its clean-up, errors, closing during a run and unattended runs. The run goes on from the event
// loop; its clock is a fake one that moves as the test says.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <memory>

#include "FakeWaitSystem.h"
#include "MainWindowFixture.h"
#include "ScriptedAsyncPage.h"
#include "ScriptedBrowser.h"
#include "WidgetTesting.h"
#include "app/BrowserPanel.h"
#include "app/StatusBar.h"
#include "dialogs/RunSettingsDialog.h"
#include "run/ResultsCsv.h"
#include "run/RunOptions.h"

namespace vistrel {
namespace {

using testing::AsyncPageWorld;
using testing::CloseNextMessageBox;
using testing::ScriptedBrowser;
using testing::ScriptedPageFactory;
using testing::TErrorRecorder;
using testing::TShownMessage;

// What the window shows of a run: processed, good, failed.
QString Counters(const TForm1& form) {
  return form.Label8->text() + "/" + form.Label10->text() + "/" + form.Label12->text();
}

QSize ImageSize(const QString& path) { return QImageReader(path).size(); }

class MainWindowRun : public testing::MainWindowFixture {
 protected:
  MainWindowRun() {
    system.pumpQtEvents = true;
    world.scripts["http://bad.example"].error = "404";
    world.onNavigate = [this](const QString& url) {
      if (url == "about:blank") return;
      if (duringLoad) duringLoad(url);
    };
  }
  // The window goes before the clock its waits run on.
  ~MainWindowRun() override { form.reset(); }

  // "bad.example" fails to load as a 404 would; every other page loads. Runs wait quickly
  // unless a test says otherwise.
  TForm1& Create(const QStringList& arguments = {}) {
    CreateWindow(
        arguments,
        [this](TBrowserPanel&) -> std::unique_ptr<IWebBrowser> {
          auto scripted = std::make_unique<ScriptedBrowser>();
          browser = scripted.get();
          return scripted;
        },
        system);
    form->SetPageFactoryMaker([this](TRunEngine engine) -> std::unique_ptr<IPageFactory> {
      engines << engine;
      return std::make_unique<ScriptedPageFactory>(world);
    });
    form->Edit4->setText(dir.path());
    form->FWaitMode = 1;
    form->FQuietMs = 50;
    return *form;
  }

  // Clicks Start and handles the events until the run it started has ended.
  void Start() {
    form->Button3->click();
    while (form->FRun->Started()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  void UseDomainsFile(const QByteArray& lines) {
    const QString path = dir.filePath("domains.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    form->RadioButton1->setChecked(true);
    form->Edit1->setText(path);
  }

  void UseSingleEntry(const QString& entry) {
    form->RadioButton2->setChecked(true);
    form->Edit7->setText(entry);
  }

  // The pages the runs loaded.
  QStringList Loaded() const {
    QStringList urls = world.navigations;
    urls.removeAll("about:blank");
    return urls;
  }

  ScriptedBrowser* browser = nullptr;  // the window's own, for single loads and grabs
  AsyncPageWorld world;
  QList<TRunEngine> engines;  // of each run's pages
  std::function<void(const QString& url)> duringLoad;
  testing::FakeWaitSystem system;
};

TEST_F(MainWindowRun, StartFilesEveryEntryShowsTheCountersAndClosesWhenAsked) {
  Create();
  form->show();
  UseDomainsFile("ok.example\nbad.example\n");
  form->Edit10->setText("0");
  form->CheckBox6->setChecked(true);
  struct Seen {
    bool timer, start, stop, inputs;
    QString counters;
  };
  std::vector<Seen> seen;
  duringLoad = [&](const QString&) {
    seen.push_back({form->Timer1->isActive(), form->Button3->isEnabled(),
                    form->Button4->isEnabled(), form->Edit1->isEnabled(), Counters(*form)});
  };

  Start();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].timer);
  EXPECT_FALSE(seen[0].start);
  EXPECT_TRUE(seen[0].stop);
  EXPECT_FALSE(seen[0].inputs);
  EXPECT_EQ(seen[0].counters, "0/0/0");
  EXPECT_EQ(Counters(*form), "2/1/1");
  EXPECT_TRUE(form->Label6->text().contains(QRegularExpression("^0:00:\\d\\d$")));
  EXPECT_EQ(ImageSize(dir.filePath("Good/ok-example.jpg")), QSize(598, 398));
  EXPECT_EQ(ImageSize(dir.filePath("Failed/bad-example.jpg")), QSize(598, 398));
  // The quality is clamped after the settings were written, and used.
  EXPECT_EQ(form->Edit10->text(), "1");
  EXPECT_TRUE(ReadSettings().contains("\r\nJPEGQuality=0\r\n"));
  EXPECT_EQ(dynamic_cast<const TJPEGImage&>(*form->FThumbnailImage).CompressionQuality, 1);
  // Idle again, and closed by "Close on complete".
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(form->Button3->isEnabled());
  EXPECT_FALSE(form->Button4->isEnabled());
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowRun, MissingWatermarkEndsStartBeforeAnyEntryAndKeepsTheLastCounters) {
  Create();
  form->show();
  UseSingleEntry("ok.example");
  Start();
  ASSERT_EQ(Counters(*form), "1/1/0");

  form->CheckBox5->setChecked(true);
  form->FWatermark.File = dir.filePath("missing.png");
  form->CheckBox6->setChecked(true);
  UseSingleEntry("other.example");
  TShownMessage message;
  CloseNextMessageBox(message);
  Start();

  EXPECT_EQ(message.Caption, "Error");
  EXPECT_EQ(message.Text, "Watermark image file not found");
  EXPECT_EQ(Loaded(), QStringList{"http://ok.example"});
  EXPECT_EQ(Counters(*form), "1/1/0");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_TRUE(form->Button3->isEnabled());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowRun, AnErrorEndsTheRunWhichCleansUpAndDoesNotClose) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString error;  // the start of what the error display shows
    int processed;
  } cases[] = {
      {"output folder cannot be made",
       [this] {
         UseSingleEntry("ok.example");
         QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
         form->Edit4->setText(dir.filePath("file/out"));
       },
       "Cannot create output folder \"" + dir.filePath("file/out") + "\"", 0},
      {"domains file missing",
       [this] {
         form->RadioButton1->setChecked(true);
         form->Edit1->setText(dir.filePath("none.txt"));
       },
       "Cannot open file \"" + dir.filePath("none.txt") + "\"", 0},
      {"quality no number",
       [this] {
         UseSingleEntry("ok.example");
         form->Edit10->setText("abc");
       },
       "'abc' is not a valid integer value", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create();
    form->show();
    form->CheckBox6->setChecked(true);
    c.arrange();
    TErrorRecorder errors;
    Start();
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_TRUE(errors.Messages[0].startsWith(c.error)) << errors.Messages[0].toStdString();
    EXPECT_EQ(form->FRun->Processed(), c.processed);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(ReadSettings().contains("\r\nCloseOnComplete=1\r\n"));
  }
}

TEST_F(MainWindowRun, ClosingDuringARunStopsItThenClosesAndSaves) {
  Create();
  form->show();
  UseDomainsFile("a.example\nb.example\n");
  world.scripts["http://a.example"].never = true;  // still loading when the close comes
  duringLoad = [this](const QString&) {
    QFile::remove(SettingsPath());
    QTimer::singleShot(0, form.get(), &QWidget::close);
  };
  Start();

  EXPECT_EQ(Loaded(), QStringList{"http://a.example"});
  EXPECT_EQ(Counters(*form), "0/0/0");
  EXPECT_FALSE(form->isVisible());
  form.reset();
  EXPECT_TRUE(ReadSettings().startsWith("DomainsFile=" + dir.filePath("domains.txt").toUtf8()))
      << ReadSettings().left(200).toStdString();
}

// Every run loads in pages of its engine, made when Start is clicked; the window's own browser
// loads nothing meanwhile.
TEST_F(MainWindowRun, EachRunLoadsInPagesOfItsEngine) {
  Create();
  form->show();
  UseDomainsFile("ok.example\nbad.example\nfine.example\n");
  form->FEngine = 1;
  Start();
  EXPECT_EQ(engines, QList<TRunEngine>{TRunEngine::Chromium});
  EXPECT_EQ(Counters(*form), "3/2/1");
  EXPECT_TRUE(ReadSettings().contains("\r\nEngine=1\r\n"));

  form->FEngine = 0;
  form->FPagesAtOnce = 3;
  Start();
  EXPECT_EQ(engines, (QList<TRunEngine>{TRunEngine::Chromium, TRunEngine::Builtin}));
  EXPECT_EQ(world.mostLoading, 3);
  EXPECT_TRUE(browser->navigations.empty());
  EXPECT_EQ(Counters(*form), "3/2/1");
  EXPECT_EQ(ImageSize(dir.filePath("Good/ok-example.jpg")), QSize(598, 398));
}

TEST_F(MainWindowRun, WithoutChromiumStartSaysWhatToInstallAndRunsNothing) {
  Create();
  form->show();
  form->SetPageFactoryMaker([](TRunEngine) -> std::unique_ptr<IPageFactory> {
    throw BrowserError(
        "The system Chromium was not found: install the Debian package chromium-headless-shell "
        "(or chromium)");
  });
  UseSingleEntry("ok.example");
  form->FEngine = 1;
  TErrorRecorder errors;
  Start();
  ASSERT_EQ(errors.Messages.size(), 1);
  EXPECT_TRUE(errors.Messages[0].startsWith(
      "The system Chromium was not found: install the Debian package chromium-headless-shell "
      "(or chromium)"))
      << errors.Messages[0].toStdString();
  EXPECT_TRUE(Loaded().isEmpty());
  EXPECT_FALSE(form->FRun->Started());
  EXPECT_TRUE(form->Button3->isEnabled());
}

// Nobody may be there to close a message box: with "Close on complete" an error goes to standard
// error and the program ends with status 1; without it the box is shown as usual.
TEST_F(MainWindowRun, UnattendedErrorsGoToStandardErrorAndEndTheProgram) {
  struct Case {
    QByteArray settings;
    QString stderrText;  // empty: a message box
  } cases[] = {
      {"CloseOnComplete=1\r\nAddWatermark=1\r\nWatermarkFile=/nowhere/logo.png\r\n",
       "Error: Watermark image file not found\n"},
      {"CloseOnComplete=1\r\nDomainsFile=/nowhere/domains.txt\r\n",
       "Vistrel: Cannot open file \"/nowhere/domains.txt\". No such file or directory.\n"},
      {"CloseOnComplete=0\r\nAddWatermark=1\r\nWatermarkFile=/nowhere/logo.png\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.toStdString());
    WriteSettings(c.settings + "OutFolder=" + dir.path().toUtf8() + "\r\n");
    Create({"-start"});
    form->show();
    TShownMessage message;
    if (c.stderrText.isEmpty()) CloseNextMessageBox(message);
    ::testing::internal::CaptureStderr();
    QCoreApplication::sendPostedEvents(form.get());
    const QString written = QString::fromStdString(::testing::internal::GetCapturedStderr());

    EXPECT_TRUE(Loaded().isEmpty());
    if (c.stderrText.isEmpty()) {
      EXPECT_EQ(message.Text, "Watermark image file not found");
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(form->ExitCode(), 0);
    } else {
      EXPECT_EQ(written.toStdString(), c.stderrText.toStdString());
      EXPECT_FALSE(form->isVisible());
      EXPECT_EQ(form->ExitCode(), 1);
    }
  }
}

// Start returns at once and the run goes on from the event loop: what is posted after Start is
// handled while the first entry is under way, and the status bar tells that entry's steps.
TEST_F(MainWindowRun, TheWindowHandlesItsEventsDuringARun) {
  Create();
  form->show();
  UseSingleEntry("ok.example");
  struct Order : IRunObserver {
    QStringList* seen;
    void StatsChanged(const TRunStats&) override {}
    void EntryFinished(const TEntryResult&) override { *seen << "entry ended"; }
  };
  QStringList seen;
  Order order;
  order.seen = &seen;
  form->FRun->AddObserver(&order);
  QStringList steps;
  world.onLoaded = [&](const QString&) { steps << form->StatusBar1->PanelText(0); };

  form->Button3->click();
  EXPECT_TRUE(form->FRun->Started());
  EXPECT_FALSE(form->Button3->isEnabled());
  QTimer::singleShot(0, form.get(), [&] { seen << "posted event"; });
  while (form->FRun->Started()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  EXPECT_EQ(seen, (QStringList{"posted event", "entry ended"}));
  EXPECT_EQ(steps.value(1), "Loading...");  // the page's own load, after the blank page's
  EXPECT_EQ(form->StatusBar1->PanelText(0), "Completed.");
  EXPECT_EQ(form->StatusBar1->PanelText(1), "http://ok.example");
}

TEST_F(MainWindowRun, StatusBarShowsProgressThenASummaryAndTheReport) {
  Create();
  form->show();
  UseDomainsFile("a.example\nbad.example\nc.example\n");
  QStringList seen;  // at each load: the run's text, the bar's value and maximum
  int loads = 0;
  duringLoad = [&](const QString&) {
    // The entry before is written beside this load: its end is waited for, so that the time
    // left is known.
    const int before = loads++;
    while (form->FRun->Processed() < before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const TStatusBar& bar = *form->StatusBar1;
    seen << QStringLiteral("%1 %2/%3")
                .arg(bar.RunText())
                .arg(bar.ProgressValue())
                .arg(bar.ProgressMaximum());
    system.now += 2900;
  };
  Start();

  // Each entry's load takes 2.9 s of the run's clock: the time left counts this entry and those
  // after it.
  EXPECT_EQ(seen,
            (QStringList{"1 of 3 1/3", "2 of 3, ETA 0:00:05 2/3", "3 of 3, ETA 0:00:02 3/3"}));
  EXPECT_TRUE(form->StatusBar1->RunText().startsWith("Good 2, failed 1, skipped 0, elapsed 0:00:0"))
      << form->StatusBar1->RunText().toStdString();
  EXPECT_TRUE(form->StatusBar1->CanOpenReport());
  EXPECT_EQ(form->StatusBar1->ReportPath(), dir.filePath("report.html"));
  EXPECT_EQ(ReadResultsCsv(dir.filePath("results.csv")).size(), 3);
}

// At the window's own speed settings: one page at a time with the fixed pauses.
TEST_F(MainWindowRun, OptionsAreEditedInTheirDialogKeptInTheSettingsAndUsedByTheRun) {
  Create();
  form->FWaitMode = 0;
  form->FQuietMs = 500;
  form->show();
  testing::WhenModalOpens([](QWidget* dialog) {
    auto* options = qobject_cast<TRunSettingsDialog*>(dialog);
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->WriteReport->isChecked());
    // The window's output folder holds the files it always did unless asked for more.
    EXPECT_FALSE(options->WriteDatabase->isChecked());
    EXPECT_FALSE(options->KeepCapture->isChecked());
    options->WriteReport->setChecked(false);
    options->SkipExisting->setChecked(true);
    options->Retries->setValue(1);
    options->OkButton->click();
  });
  form->Button10->click();
  EXPECT_FALSE(form->FWriteReport);

  QDir(dir.path()).mkdir("Good");
  QFile done(dir.filePath("Good/ok-example.jpg"));
  ASSERT_TRUE(done.open(QIODevice::WriteOnly));
  done.close();
  UseDomainsFile("ok.example\nbad.example\n");
  Start();

  // ok.example was done: skipped. bad.example failed twice.
  EXPECT_EQ(Loaded(), (QStringList{"http://bad.example", "http://bad.example"}));
  EXPECT_EQ(Counters(*form), "1/0/1");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("results.csv")));
  EXPECT_FALSE(form->StatusBar1->CanOpenReport());
  EXPECT_TRUE(
      ReadSettings().endsWith("\r\nWriteReport=0\r\nSkipExisting=1\r\nRetries=1\r\n"
                              "Engine=0\r\nAllowLocalFiles=0\r\nPageMemoryLimit=1024\r\n"
                              "PagesAtOnce=1\r\nWaitMode=0\r\nQuietMs=500\r\nPreScroll=1\r\n"
                              "MemoryBudget=0\r\n"
                              "AllowInternal=0\r\nWriteDatabase=0\r\nKeepCapture=0\r\n"));

  // The speed options: shown as kept, the quiet time and the scroll only count when quick.
  testing::WhenModalOpens([](QWidget* dialog) {
    auto* options = qobject_cast<TRunSettingsDialog*>(dialog);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->WriteReport->isChecked());
    EXPECT_EQ(options->Retries->value(), 1);
    EXPECT_FALSE(options->QuietMs->isEnabled());
    EXPECT_FALSE(options->PreScroll->isEnabled());
    EXPECT_FALSE(options->FreezeMotion->isEnabled());
    EXPECT_EQ(options->Consent->currentText(), "Keep");
    options->PagesAtOnce->setValue(0);  // below 1: the run picks the count
    EXPECT_EQ(options->PagesAtOnce->text(), "Auto");
    options->PagesAtOnce->setValue(17);  // past the range: the spin box holds 16
    options->WaitMode->setCurrentIndex(1);
    EXPECT_TRUE(options->QuietMs->isEnabled());
    EXPECT_TRUE(options->PreScroll->isEnabled());
    options->QuietMs->setValue(250);
    options->PreScroll->setChecked(false);
    EXPECT_FALSE(options->AllowInternal->isChecked());
    options->AllowInternal->setChecked(true);
    EXPECT_TRUE(options->FreezeMotion->isEnabled());
    options->FreezeMotion->setChecked(false);
    options->Consent->setCurrentIndex(2);
    options->WriteDatabase->setChecked(true);
    options->KeepCapture->setChecked(true);
    options->OkButton->click();
  });
  form->Button10->click();
  const TRunOptions run = RunOptionsFrom(form->ControlsToSettings());
  EXPECT_EQ(run.PagesAtOnce, 16);
  EXPECT_EQ(run.WaitMode, TWaitMode::Quick);
  EXPECT_EQ(run.QuietMs, 250);
  EXPECT_FALSE(run.PreScroll);
  EXPECT_TRUE(run.AllowInternal);
  EXPECT_FALSE(run.FreezeMotion);
  EXPECT_EQ(run.Consent, TConsentMode::Hide);
  EXPECT_EQ(run.Retries, 1);
  EXPECT_TRUE(run.WriteDatabase);
  EXPECT_TRUE(run.KeepCapture);
  form->SaveSettings();
  EXPECT_TRUE(ReadSettings().endsWith(
      "\r\nPageMemoryLimit=1024\r\nPagesAtOnce=16\r\nWaitMode=1\r\nQuietMs=250\r\n"
      "PreScroll=0\r\nMemoryBudget=0\r\nAllowInternal=1\r\nConsent=2\r\nFreezeMotion=0\r\n"
      "WriteDatabase=1\r\nKeepCapture=1\r\n"));
}

}  // namespace
}  // namespace vistrel
