#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "browser/MsgEvent.h"
#include "core/WatermarkSettings.h"
#include "core/WebBrowser.h"
#include "dialogs/FileDialogs.h"
#include "imaging/ThumbnailImage.h"
#include "run/Runner.h"
#include "settings/SettingsFile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTimer;

namespace vistrel {

class TAnchorKeeper;
class TBrowserPanel;
class TForm2;
class TForm3;
class TForm4;
class TLinkLabel;
class TPageCapture;
class TPageLoader;
class TStatusBar;
class TUnattendedRun;
struct TControlInputs;

// Makes the embedded browser, whose view (if it has one) fills panel.
using TBrowserFactory = std::function<std::unique_ptr<IWebBrowser>(TBrowserPanel& panel)>;

// Makes the pages of a run on the run's engine; raises BrowserError when that engine cannot be
// started.
using TPageFactoryMaker = std::function<std::unique_ptr<IPageFactory>(TRunEngine engine)>;

// The main window: every input, the counters, the status bar and the browser. It reads its
// settings when created and writes them when destroyed. It starts, stops and shows the runs of
// its runner.
class TForm1 final : public QMainWindow, public IRunObserver {
  Q_OBJECT

 public:
  // arguments: the command line without the program's name ("-start" starts a run once the
  // window is shown). The waits of loads and runs go through waitSystem, and so does the run's
  // clock.
  TForm1(const QString& programFolder, const QStringList& arguments,
         const TBrowserFactory& createBrowser, TWaitSystem& waitSystem = TWaitSystem::Default(),
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The dialogs, which are created after the main window.
  void AttachDialogs(TForm2* form2, TForm3* form3, TForm4* form4);
  // How runs get their pages; by default from the engine the run names. The window's own browser
  // keeps the built-in engine for browsing and single grabs.
  void SetPageFactoryMaker(TPageFactoryMaker maker) { makePages_ = std::move(maker); }

  void UpdateControls();
  // The browser panel takes the size of the edits; edits that hold no whole number get the
  // panel's size back, and a size the engines cannot draw raises why.
  void ApplyBrowserSize();

  // The inputs and the watermark and user-agent fields, as one record, and back.
  TSettings ControlsToSettings() const;
  void SettingsToControls(const TSettings& settings);
  void LoadSettings();
  void SaveSettings();

  bool LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs);
  void Delay(quint32 milliseconds);

  // Single-page actions, choosers, dialogs and links.
  void Button1Click();
  void Button2Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button9Click();
  void Button10Click();
  void CheckBox5Click();
  void ComboBox2Click();
  void Label15Click();
  void Button8Click();
  void WatermarkSettingsApply(TForm3& sender);

  // The batch run: Start, Stop and the statistics timer.
  void Button3Click();
  void Button4Click();
  void Timer1Timer();

  // What the window shows of a run.
  void EntryStarted(const TRunStats& stats, const QString& entry) override;
  void LoadStepped(const TLoadStep& step) override;
  void StatsChanged(const TRunStats& stats) override;

  // The status the program ends with: 1 after an unattended run met an error.
  int ExitCode() const;
  // Writes the settings a last time, as the window's end does, and returns the status the
  // program ends with; an unattended run reports a failed write on standard error.
  int EndProgram();

  // The controls by their fixed names, grouped as the window shows them, each with its meaning
  // and, for an input, its key in the settings file.
  //
  // Source
  QRadioButton* RadioButton1;  // "Domains/URLs File:": the entries come from a file, key Mode=0
  QLineEdit* Edit1;            // domains file path, key DomainsFile
  QPushButton* Button1;        // "..." chooses the domains file
  QRadioButton* RadioButton2;  // "Single Domain/URL:": one entry, key Mode=1
  QLineEdit* Edit7;            // the single domain or URL, key Domain
  QPushButton* Button5;        // "Load Domain/URL": loads Edit7 into the browser
  // Page and timing
  QLabel* Label2;     // "Web Page Size - Width:"
  QLineEdit* Edit2;   // viewport width in pixels, key IEWidth
  QLabel* Label3;     // "Height:"
  QLineEdit* Edit3;   // viewport height in pixels, key IEHeight
  QLabel* Label14;    // "Load Timeout (sec):"
  QLineEdit* Edit6;   // load time-out in seconds, key LoadTimeout
  QLabel* Label18;    // "Delay (sec):"
  QLineEdit* Edit11;  // extra delay after a load in seconds, key ThumnailDelay
  // Output
  QLabel* Label4;        // "Output Folder:"
  QLineEdit* Edit4;      // output folder, key OutFolder
  QPushButton* Button2;  // "..." chooses the output folder
  QLabel* Label16;       // "Output File Name:"
  QComboBox* ComboBox1;  // naming mode (TNameMode by item index), key OutFileName
  QCheckBox* CheckBox4;  // "Include Query Params" in names, key IncludeQueryParams
  QLabel* Label17;       // "Output Format:"
  QComboBox* ComboBox2;  // JPEG or PNG (TOutputFormat by item index), key OutFormat
  QLabel* Label13;       // "JPEG Quality (1-100):"
  QLineEdit* Edit10;     // JPEG quality, key JPEGQuality
  QCheckBox* CheckBox5;  // "Watermark": blend one in, key AddWatermark
  QPushButton* Button7;  // "Settings..": the watermark dialog (keys Watermark...)
  // Thumbnail size
  QGroupBox* GroupBox1;        // "Thumbnail Size"
  QRadioButton* RadioButton3;  // "Percent of original size:", key ThumbSizeMode=0
  QLineEdit* Edit5;            // thumbnail percent, key ThumbSize
  QRadioButton* RadioButton4;  // "Max. width / height", key ThumbSizeMode=1
  QLineEdit* Edit8;            // maximum thumbnail width, key ThumbMaxWidth
  QLineEdit* Edit9;            // maximum thumbnail height, key ThumbMaxHeight
  QCheckBox* CheckBox1;        // "Remove Scrollbars", key RemoveScrollbars
  QCheckBox* CheckBox2;        // "Auto Width": panel as wide as the page, key AutoWidth
  QCheckBox* CheckBox3;        // "Auto Height": panel as tall as the page, key AutoHeight
  // Statistics of the run
  QLabel* Label7;   // "Processed Domains/URLs:"
  QLabel* Label8;   // processed count
  QLabel* Label9;   // "Good Thumbnails:"
  QLabel* Label10;  // good count
  QLabel* Label11;  // "Failed (timeout or HTTP error):"
  QLabel* Label12;  // failed count
  QLabel* Label5;   // "Elapsed Time:"
  QLabel* Label6;   // elapsed time h:mm:ss
  // Actions
  QPushButton* Button9;   // "Rotate User Agents...": the dialog (keys UserAgents..., RotateUA)
  QPushButton* Button6;   // "Grab Thumbnail": captures the page shown and previews it
  QCheckBox* CheckBox6;   // "Close on complete", key CloseOnComplete
  QPushButton* Button10;  // "Options...": report, resume, retries, engine and speed (keys
                          // WriteReport, SkipExisting, Retries, Engine, PagesAtOnce, WaitMode,
                          // QuietMs, PreScroll, FreezeMotion, Consent,
                          // WriteDatabase, KeepCapture)
  QLabel* Label1;         // notice with the year
  TLinkLabel* Label15;    // the publisher's name, a link
  QPushButton* Button8;   // "Donate!": the publisher's page
  QPushButton* Button3;   // "Start" a run
  QPushButton* Button4;   // "Stop" the run after the entry under way
  // Browser and status
  QScrollArea* ScrollBox1;  // scrolls the browser panel
  TBrowserPanel* Panel1;    // the viewport; its size is the web page size
  TStatusBar* StatusBar1;   // the load's step, the URL, and a run's progress
  QTimer* Timer1;           // refreshes the statistics every 500 ms during a run
  TOpenDialog OpenDialog1;

  TWatermarkSettings FWatermark;
  QStringList FUserAgents;
  bool FRotateUA = false;
  bool FWriteReport = true;
  bool FSkipExisting = false;
  int FRetries = 0;
  int FEngine = 0;  // the browser of runs: 0 built-in, 1 the system's Chromium
  int FPagesAtOnce = 1;
  int FWaitMode = 0;  // 0 the loader's fixed pauses, 1 quick
  int FQuietMs = 500;
  bool FPreScroll = true;
  bool FAllowInternal = false;
  TPagePreparation FPreparation;
  QString FScaleFactor = QStringLiteral("1");
  int FConsent = 0;  // a consent banner: 0 kept, 1 declined (else hidden), 2 hidden
  bool FFreezeMotion = true;
  bool FWriteDatabase = false;
  bool FKeepCapture = false;
  // Kept from the settings file; no control shows them.
  bool FAllowLocalFiles = false;
  int FPageMemoryLimit = 1024;
  int FMemoryBudget = 0;  // MB for a run that picks its pages at once; 0: half of what is free
  std::unique_ptr<TThumbnailImage> FThumbnailImage;
  // The runner: the run's state (started, stop requested) and counters.
  std::unique_ptr<TRunner> FRun;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // The fields no control shows, from settings.
  void SettingsToFields(const TSettings& settings);
  void CreateGroupBox1();
  void CreateStatistics();
  void ConnectHandlers();
  void FormCreate(const QStringList& arguments);
  void SetAnchors();
  void FormShow();
  void FormDestroy();
  void WMAutoStart();

  // A new encoder for the chosen format; for JPEG the quality edit is read and clamped, and the
  // edit shows the clamped value.
  void ReplaceThumbnailEncoder();
  // Loads the watermark into watermark when "Watermark" is checked; false when that failed and
  // the loader has reported why.
  bool LoadCheckedWatermark(std::optional<TBitmap>& watermark);
  void ShowErrorBox(const QString& message);
  int ShowWatermarkSettings();

  // Start as clicked; a close asked for while a run was starting follows at once.
  void StartClicked();
  void LeaveRunningState();
  // The run has ended, with the error that ended it or none: what the window shows of its end,
  // and the close asked for ("Close on complete", a close during the run, an unattended error).
  void RunEnded(const QString& reportPath, std::exception_ptr error);
  // A runner that reports to this window and shares its rotation of user agents.
  std::unique_ptr<TRunner> MakeRunner();
  void ShowLoadStep(const TLoadStep& step);
  // What the enabling rule looks at, from the controls and the run state.
  TControlInputs ControlInputs() const;

  QString programFolder_;
  TWaitSystem& waitSystem_;
  TPageFactoryMaker makePages_;
  std::unique_ptr<IPageFactory> runPages_;  // those of the run under way
  TAnchorKeeper* anchors_ = nullptr;
  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  std::unique_ptr<IWebBrowser> WebBrowser1;
  std::unique_ptr<TPageLoader> loader_;
  std::unique_ptr<TPageCapture> capture_;
  QString reportPath_;  // report.html of the last run, empty when it wrote none
  // From a "-start" with "Close on complete" to the end: errors go to standard error.
  std::unique_ptr<TUnattendedRun> unattended_;
  bool closeAfterRun_ = false;
  bool settingsSavedAtEnd_ = false;
};

}  // namespace vistrel
