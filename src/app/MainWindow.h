#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "batch/BatchRun.h"
#include "browser/WebBrowser.h"
#include "dialogs/FileDialogs.h"
#include "imaging/ThumbnailImage.h"
#include "imaging/WatermarkSettings.h"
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

// The main window: every input, the counters, the status bar and the browser. It reads its
// settings when created and writes them when destroyed. It hosts the batch run.
class TForm1 final : public QMainWindow, public IBatchHost {
  Q_OBJECT

 public:
  // arguments: the command line without the program's name ("-start" starts a run once the
  // window is shown).
  TForm1(const QString& programFolder, const QStringList& arguments,
         const TBrowserFactory& createBrowser, QWidget* parent = nullptr);
  ~TForm1() override;

  // The dialogs, which are created after the main window.
  void AttachDialogs(TForm2* form2, TForm3* form3, TForm4* form4);

  void UpdateControls();
  void ApplyBrowserSize() override;

  // The inputs and the watermark and user-agent fields, as one record, and back.
  TSettings ControlsToSettings() const;
  void SettingsToControls(const TSettings& settings);
  void LoadSettings();
  void SaveSettings();

  bool LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs) override;
  void Delay(quint32 milliseconds);

  // Single-page actions, choosers, dialogs and links.
  void Button1Click();
  void Button2Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button9Click();
  void CheckBox5Click();
  void ComboBox2Click();
  void Label15Click();
  void Button8Click();
  void WatermarkSettingsApply(TForm3& sender);

  // The batch run: Start, Stop and the statistics timer.
  void Button3Click();
  void Button4Click();
  void Timer1Timer();

  // What the run asks of the window for each entry.
  QString MakeThumbnailName(const QString& host, const QString& url) override;
  void GrabThumbnail(const QString& fileName, const TGrabOptions& options) override;
  void ShowStats(const QString& elapsed, int processed, int good, int failed) override;

  // The status the program ends with: 1 after an unattended run met an error.
  int ExitCode() const;
  // Writes the settings a last time, as the window's end does, and returns the status the
  // program ends with; an unattended run reports a failed write on standard error.
  int EndProgram();

  QRadioButton* RadioButton1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QRadioButton* RadioButton2;
  QLineEdit* Edit7;
  QPushButton* Button5;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label3;
  QLineEdit* Edit3;
  QLabel* Label14;
  QLineEdit* Edit6;
  QLabel* Label18;
  QLineEdit* Edit11;
  QLabel* Label4;
  QLineEdit* Edit4;
  QPushButton* Button2;
  QLabel* Label16;
  QComboBox* ComboBox1;
  QCheckBox* CheckBox4;
  QLabel* Label17;
  QComboBox* ComboBox2;
  QLabel* Label13;
  QLineEdit* Edit10;
  QCheckBox* CheckBox5;
  QPushButton* Button7;
  QGroupBox* GroupBox1;
  QRadioButton* RadioButton3;
  QLineEdit* Edit5;
  QRadioButton* RadioButton4;
  QLineEdit* Edit8;
  QLineEdit* Edit9;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label5;
  QLabel* Label6;
  QPushButton* Button9;
  QPushButton* Button6;
  QCheckBox* CheckBox6;
  QLabel* Label1;
  TLinkLabel* Label15;
  QPushButton* Button8;
  QPushButton* Button3;
  QPushButton* Button4;
  QScrollArea* ScrollBox1;
  TBrowserPanel* Panel1;
  TStatusBar* StatusBar1;
  QTimer* Timer1;
  TOpenDialog OpenDialog1;

  TWatermarkSettings FWatermark;
  QStringList FUserAgents;
  bool FRotateUA = false;
  bool FAllowLocalFiles = false;  // kept from the settings file; no control shows it
  std::unique_ptr<TThumbnailImage> FThumbnailImage;
  // The run's state (started, stop requested) and counters.
  TBatchRun FRun{*this};

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateGroupBox1();
  void CreateStatistics();
  void ConnectHandlers();
  void FormCreate(const QStringList& arguments);
  void SetAnchors();
  void FormShow();
  void FormDestroy();
  void WMAutoStart();

  // A new encoder for the chosen format; for JPEG the quality edit is read and clamped.
  void ReplaceThumbnailEncoder();
  // Loads the watermark into watermark when "Watermark" is checked; false when that failed and
  // the loader has reported why.
  bool LoadCheckedWatermark(std::optional<TBitmap>& watermark);
  void ShowErrorBox(const QString& message);
  int ShowWatermarkSettings();

  // Start as clicked; a close asked for during the run follows once it has ended.
  void StartClicked();
  // The run between entering and leaving the running state; false when it ended before the
  // entries because the watermark could not be loaded.
  bool RunEntries();
  TGrabOptions ReadGrabOptions(const TBitmap* watermark) const;
  // What the enabling rule looks at, from the controls and the run state.
  TControlInputs ControlInputs() const;

  QString programFolder_;
  TAnchorKeeper* anchors_ = nullptr;
  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  std::unique_ptr<IWebBrowser> WebBrowser1;
  std::unique_ptr<TPageLoader> loader_;
  std::unique_ptr<TPageCapture> capture_;
  // From a "-start" with "Close on complete" to the end: errors go to standard error.
  std::unique_ptr<TUnattendedRun> unattended_;
  bool closeAfterRun_ = false;
  bool settingsSavedAtEnd_ = false;
};

}  // namespace vistrel
