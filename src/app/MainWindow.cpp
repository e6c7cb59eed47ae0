/*
 * Connects the main window's controls to the settings, the embedded browser and the batch runner.
 * Construction makes the controls, browser, loader, runner and capture in that order, then
 * connects the handlers and loads the settings. Changes to the source, size, time and folder
 * inputs lead to UpdateControls, which applies the enabling rule to the current texts and run
 * state. Single loads and grabs first apply the browser size and save the settings, then read the
 * edits. A close during a run only requests a stop, and EndProgram saves the settings at most
 * once.
 */
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

#include "app/BrowserPanel.h"
#include "app/Caption.h"
#include "app/ControlRules.h"
#include "app/LinkLabel.h"
#include "app/Publisher.h"
#include "app/StatusBar.h"
#include "app/UnattendedRun.h"
#include "app/WindowCommandLine.h"
#include "browser/PageLoader.h"
#include "capture/PageCapture.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/RunSettingsDialog.h"
#include "dialogs/ThumbnailDialog.h"
#include "dialogs/UserAgentsDialog.h"
#include "dialogs/WatermarkDialog.h"
#include "engines/PageFactories.h"
#include "imaging/Watermark.h"
#include "settings/PageSizeLimit.h"
#include "settings/WholeNumber.h"

namespace vistrel {

namespace {

// Posted to the window by "-start"; handled once the event loop runs.
const QEvent::Type kAutoStartEvent = static_cast<QEvent::Type>(QEvent::User + 1234);

// The whole seconds typed in secondsEdit as milliseconds, as a run computes them.
int MillisecondsTyped(const QLineEdit* secondsEdit) {
  return SecondsToMilliseconds(StrToInt(secondsEdit->text()));
}

}  // namespace

TForm1::TForm1(const QString& programFolder, const QStringList& arguments,
               const TBrowserFactory& createBrowser, TWaitSystem& waitSystem, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), waitSystem_(waitSystem) {
  // Comes first: the browser factory needs Panel1, and the later steps read or connect the
  // controls.
  CreateControls();
  WebBrowser1 = createBrowser(*Panel1);
  loader_ = std::make_unique<TPageLoader>(*WebBrowser1, waitSystem);
  loader_->OnStep = [this](const TLoadStep& step) { ShowLoadStep(step); };
  makePages_ = MakePageFactory;
  // The runner must exist before FormCreate, because filling the edits there fires UpdateControls,
  // which asks FRun for the run state.
  FRun = MakeRunner();
  capture_ = std::make_unique<TPageCapture>(
      *WebBrowser1, *Panel1, [this](unsigned milliseconds) { Delay(milliseconds); },
      [this] { return FRun->StopRequested(); }, FWatermark);
  ConnectHandlers();
  FormCreate(arguments);
}

TForm1::~TForm1() {
  EndProgram();
  // A run still under way ends before the pages' factory and the status bar it reports to.
  FRun.reset();
  // The loader reports to the status bar, which goes with the window's children.
  loader_->OnStep = nullptr;
}

int TForm1::EndProgram() {
  if (!settingsSavedAtEnd_) {
    // Set before the write, so a write that fails is not tried again when the destructor calls
    // this method.
    settingsSavedAtEnd_ = true;
    RunGuarded([this] { FormDestroy(); });
  }
  return ExitCode();
}

int TForm1::ExitCode() const { return unattended_ && unattended_->Failed() ? 1 : 0; }

// Must run before a grab's preview, the watermark settings or the user-agents dialog is opened,
// since those handlers use the pointers directly.
void TForm1::AttachDialogs(TForm2* form2, TForm3* form3, TForm4* form4) {
  Form2 = form2;
  Form3 = form3;
  Form4 = form4;
}

void TForm1::ConnectHandlers() {
  // Edit10 is left out because the enabling rule does not look at the JPEG quality; it is clamped
  // when an encoder is made.
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit11}) {
    ConnectHandler(edit, &QLineEdit::textChanged, this, &TForm1::UpdateControls);
  }
  for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
    ConnectHandler(radio, &QRadioButton::toggled, this, &TForm1::UpdateControls);
  }
  // The size edits apply their value on Enter here, and on losing the focus through eventFilter.
  for (QLineEdit* edit : {Edit2, Edit3}) {
    ConnectHandler(edit, &QLineEdit::returnPressed, this, &TForm1::ApplyBrowserSize);
    edit->installEventFilter(this);
  }
  ConnectHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  ConnectHandler(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::StartClicked);
  ConnectHandler(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  ConnectHandler(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  ConnectHandler(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  ConnectHandler(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  ConnectHandler(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  ConnectHandler(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  ConnectHandler(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
  ConnectHandler(ComboBox2, &QComboBox::activated, this, &TForm1::ComboBox2Click);
  ConnectHandler(Label15, &TLinkLabel::clicked, this, &TForm1::Label15Click);
  ConnectHandler(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::FormCreate(const QStringList& arguments) {
  // A full set of start-up values goes in before the file is read, so each control has a value
  // even when reading fails.
  SettingsToControls(WindowDefaultSettings(programFolder_, UserWorkFolder()));
  SetAnchors();
  // An unreadable settings file is reported; the window starts with its start-up values.
  RunGuarded([this] { LoadSettings(); });
  // Attached only now, so that restoring the check box opens no dialog.
  ConnectHandler(CheckBox5, &QCheckBox::clicked, this, &TForm1::CheckBox5Click);
  // An edit given the text it already holds emits no textChanged, so the rule is applied once
  // explicitly.
  UpdateControls();
  try {
    ApplyBrowserSize();
  } catch (const std::runtime_error&) {
    // A size from the file that the engines cannot draw is reported when Start or a load uses it.
  }
  if (StartsRun(arguments)) {
    // Posted rather than called, so the run starts from the event loop, after the constructor has
    // returned and the dialogs can be attached. Qt takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(kAutoStartEvent));
  }
}

void TForm1::FormShow() {
  // Runs at every show. After the first one the placeholder is gone, so NoticeText returns the
  // text unchanged.
  Label1->setText(NoticeText(Label1->text(), QDate::currentDate().year()));
  Label1->resize(Label1->sizeHint().width(), Label1->height());
  setWindowTitle(QCoreApplication::applicationName() + VersionText(ProgramVersion()));
}

void TForm1::FormDestroy() { SaveSettings(); }

void TForm1::WMAutoStart() {
  if (!CheckBox6->isChecked()) {
    if (Button3->isEnabled()) Button3->click();
    return;
  }
  // Nobody may be there to close an error box, or to see that Start is disabled: the error goes
  // to standard error and the program ends with a failure status.
  unattended_ = std::make_unique<TUnattendedRun>();
  // With no domains file and no output folder, the reasons are joined as "DomainsFile is empty;
  // OutFolder is empty".
  if (!Button3->isEnabled()) {
    unattended_->Report(QCoreApplication::applicationName(),
                        ErrorDisplayText(QStringLiteral("Cannot start: ") +
                                         DisabledStartReasons(ControlInputs()).join(u"; ")));
  } else {
    Button3->click();
  }
  // click() returns only after StartClicked has, so errors reported up to then are seen here. If a
  // run is still under way, closeEvent turns this close into a stop request.
  if (unattended_->Failed()) close();
}

// Closing during a run stops it and the window closes once the run has ended; the settings are
// then saved as on every close.
void TForm1::closeEvent(QCloseEvent* event) {
  if (!FRun->Started()) {
    QMainWindow::closeEvent(event);
    return;
  }
  // Ignoring the event keeps the window and its runner alive until the run has ended;
  // closeAfterRun_ remembers the wish. Closing again while the stop is pending does not request it
  // twice.
  event->ignore();
  closeAfterRun_ = true;
  if (!FRun->StopRequested()) Button4Click();
}

bool TForm1::event(QEvent* event) {
  if (event->type() == kAutoStartEvent) {
    // Guarded here, so the event counts as handled even when starting raises an error.
    RunGuarded([this] { WMAutoStart(); });
    return true;
  }
  return QMainWindow::event(event);
}

// Leaving a size edit applies the size, unless the whole window merely lost the focus.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == Edit2 || watched == Edit3)) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A pop-up such as the edit's context menu does not count as leaving the edit; applying then
    // could replace half-typed text with the panel's size.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      RunGuarded([this] { ApplyBrowserSize(); });
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

TControlInputs TForm1::ControlInputs() const {
  TControlInputs inputs;
  inputs.Running = FRun->Started();
  inputs.BreakRequested = FRun->StopRequested();
  inputs.DomainsFileMode = RadioButton1->isChecked();
  inputs.DomainsFile = Edit1->text();
  inputs.Domain = Edit7->text();
  inputs.Width = Edit2->text();
  inputs.Height = Edit3->text();
  inputs.Percent = Edit5->text();
  inputs.MaxWidth = Edit8->text();
  inputs.MaxHeight = Edit9->text();
  inputs.LoadTimeout = Edit6->text();
  inputs.Delay = Edit11->text();
  inputs.OutFolder = Edit4->text();
  return inputs;
}

void TForm1::UpdateControls() {
  const TControlStates states = EnablingRule(ControlInputs());

  // Button8 and Label15 are not listed, so the publisher's links keep working during a run. Start,
  // Stop and Load follow their own states below.
  for (QWidget* input : std::initializer_list<QWidget*>{
           Edit1,        Edit2,        Edit3,     Edit4,     RadioButton3, RadioButton4,
           Edit5,        Edit8,        Edit9,     Edit6,     Edit11,       CheckBox6,
           RadioButton1, RadioButton2, Edit7,     Button1,   Button2,      Button6,
           CheckBox1,    CheckBox2,    CheckBox3, CheckBox4, ComboBox1,    ComboBox2,
           Edit10,       CheckBox5,    Button7,   Button9,   Button10}) {
    input->setEnabled(states.Inputs);
  }
  Button3->setEnabled(states.Start);
  Button4->setEnabled(states.Stop);
  Button5->setEnabled(states.Load);
}

void TForm1::ApplyBrowserSize() {
  const std::optional<int> width = TryStrToInt(Edit2->text());
  const std::optional<int> height = TryStrToInt(Edit3->text());
  // Both edits must parse. With "800" and "abc" neither is applied, and both edits go back to the
  // panel's present size, dropping the 800.
  if (width && height) {
    // The edits keep a size the engines cannot draw, so that the user sees what to mend.
    if (const QString problem = PageSizeProblem(*width, *height); !problem.isEmpty())
      throw std::runtime_error(problem.toStdString());
    Panel1->SetWidth(*width);
    Panel1->SetHeight(*height);
    return;
  }
  Edit2->setText(QString::number(Panel1->Width()));
  Edit3->setText(QString::number(Panel1->Height()));
  UpdateControls();
}

bool TForm1::LoadPage(const QString& url, quint32 timeoutMs, quint32 delayMs) {
  // The user agents and the rotation flag are read at each call, so a change in their dialog takes
  // effect with the next load.
  return loader_->LoadPage(url, timeoutMs, delayMs, {FUserAgents, FRotateUA}).Ok();
}

void TForm1::Delay(quint32 milliseconds) { loader_->Delay(milliseconds); }

void TForm1::Button1Click() {
  OpenDialog1.FileName = Edit1->text();
  // A cancelled dialog leaves the edit as it was.
  if (!OpenDialog1.Execute(this)) return;
  Edit1->setText(OpenDialog1.FileName);
  UpdateControls();
}

void TForm1::Button2Click() {
  const std::optional<QString> folder =
      BrowseForFolder(this, QStringLiteral("Select Output Folder"),
                      FolderToPreselect(Edit4->text(), programFolder_));
  if (folder) Edit4->setText(*folder);
}

void TForm1::Button5Click() {
  // The size comes first, so that the page is laid out at it; a size that cannot be drawn raises
  // here, before anything is saved or loaded.
  ApplyBrowserSize();
  SaveSettings();
  UpdateControls();
  // Must follow UpdateControls, which would enable the button again. The guard restores it on
  // every way out, including an error while the times are read or the page loads.
  Button5->setEnabled(false);
  const auto enableAgain = qScopeGuard([this] { Button5->setEnabled(true); });
  const QString url = SingleLoadUrl(Edit7->text());
  const quint32 delayMs = WaitMilliseconds(MillisecondsTyped(Edit11));
  const quint32 timeoutMs = WaitMilliseconds(MillisecondsTyped(Edit6));
  LoadPage(url, timeoutMs, delayMs);
}

void TForm1::ReplaceThumbnailEncoder() {
  FThumbnailImage.reset();
  if (ComboBox2->currentIndex() == 1) {
    FThumbnailImage = std::make_unique<TPngImage>();
    return;
  }
  auto* jpeg = new TJPEGImage;
  // The window owns the encoder before the quality is read, so an exception there leaks nothing.
  // The plain pointer stays for CompressionQuality, which is set through the JPEG type.
  FThumbnailImage.reset(jpeg);
  const int typed = StrToInt(Edit10->text());
  jpeg->CompressionQuality = ClampJpegQuality(typed);
  // A typed 150 becomes 100 and the edit is rewritten; a typed 80 leaves the edit alone.
  if (jpeg->CompressionQuality != typed) {
    Edit10->setText(QString::number(jpeg->CompressionQuality));
  }
}

bool TForm1::LoadCheckedWatermark(std::optional<TBitmap>& watermark) {
  // No watermark wanted counts as success: the optional stays empty, and the caller passes a null
  // pointer to the capture.
  if (!CheckBox5->isChecked()) return true;
  // The loader fills an existing bitmap, so one is made first. After a failure the optional still
  // holds it, and only the return value tells.
  watermark.emplace();
  return LoadWatermarkImage(*watermark, FWatermark.File, true,
                            QString::fromUtf16(kWatermarkNotFound),
                            QString::fromUtf16(kWatermarkUnsupported),
                            [this](const QString& message) { ShowErrorBox(message); });
}

void TForm1::ShowErrorBox(const QString& message) {
  const QString caption = QStringLiteral("Error");
  if (unattended_ != nullptr) {
    unattended_->Report(caption, message);
    return;
  }
  QMessageBox::critical(this, caption, message);
}

void TForm1::Button6Click() {
  ApplyBrowserSize();
  SaveSettings();
  UpdateControls();
  // The encoder is replaced before the capture because GrabThumbnail gets it as its target and the
  // preview then shows it.
  ReplaceThumbnailEncoder();
  std::optional<TBitmap> watermark;
  if (!LoadCheckedWatermark(watermark)) return;
  const int percent = StrToInt(Edit5->text());
  const int maxWidth = StrToInt(Edit8->text());
  const int maxHeight = StrToInt(Edit9->text());
  capture_->GrabThumbnail(FThumbnailImage.get(), QString(), RadioButton4->isChecked(), percent,
                          maxWidth, maxHeight, CheckBox1->isChecked(), CheckBox2->isChecked(),
                          CheckBox3->isChecked(), watermark ? &*watermark : nullptr);
  // exec() blocks until the preview is closed, so the watermark's pixels are released first
  // instead of being held all that time.
  watermark.reset();
  Form2->AssignPicture(*FThumbnailImage);
  Form2->exec();
}

// Connected to activated, which Qt emits only for a user's choice; code that sets the index itself
// must see to the visibility of the quality controls.
void TForm1::ComboBox2Click() {
  const bool jpeg = ComboBox2->currentIndex() == 0;
  Label13->setVisible(jpeg);
  Edit10->setVisible(jpeg);
}

int TForm1::ShowWatermarkSettings() {
  Form3->Fill(FWatermark);
  // Apply writes into FWatermark while the dialog is still open, so cancelling afterwards does not
  // undo it. The return value is the dialog's result code.
  Form3->OnApply = [this](TForm3& sender) { WatermarkSettingsApply(sender); };
  return Form3->exec();
}

void TForm1::WatermarkSettingsApply(TForm3& sender) { sender.ReadInto(FWatermark); }

void TForm1::CheckBox5Click() {
  if (!CheckBox5->isChecked()) return;
  // Cancelling the settings takes the check mark back. setChecked emits toggled but not clicked,
  // so this handler is not entered again.
  if (ShowWatermarkSettings() != QDialog::Accepted) CheckBox5->setChecked(false);
}

// The result is ignored: cancelling here leaves the check box as it is, unlike in CheckBox5Click.
void TForm1::Button7Click() { ShowWatermarkSettings(); }

void TForm1::Button9Click() { Form4->Execute(FRotateUA, FUserAgents); }

void TForm1::Button10Click() {
  // Starting from the complete record keeps the values the dialog does not change. Only the fields
  // without a control are put back, and the settings file is not written here.
  TSettings settings = ControlsToSettings();
  TRunSettingsDialog dialog(this);
  dialog.Fill(settings);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.ReadInto(settings);
  SettingsToFields(settings);
}

void TForm1::Label15Click() { QDesktopServices::openUrl(PublisherPageUrl()); }

void TForm1::Button8Click() { QDesktopServices::openUrl(PublisherPageUrl()); }

}  // namespace vistrel
