/*
 * Lets the user edit the options of a run in a window of fixed layout. Fill copies a TSettings
 * into the controls and ReadInto copies them back; neither validates. The OK button goes through
 * CheckAndAccept, which closes the dialog only when the selectors, files, request lines and proxy
 * pass. Object names carry meaning: the checks find a field's caption by its name plus "Label".
 */
#include "dialogs/RunSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "dialogs/Controls.h"
#include "settings/CssSelector.h"
#include "settings/PageRequests.h"
#include "settings/SettingsFile.h"

namespace vistrel {
namespace {

// The lines of edit that hold something, without blanks around them.
QStringList Lines(const QPlainTextEdit& edit) {
  QStringList lines;
  for (const QString& line : edit.toPlainText().split(u'\n')) {
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  }
  return lines;
}

}  // namespace

// Builds the controls with their ranges and choices but reads no settings, so they show Qt's
// defaults until Fill runs.
TRunSettingsDialog::TRunSettingsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RunSettings"));
  setWindowTitle(QStringLiteral("Run Options"));
  setFont(ProgramFont());
  // The controls sit at absolute positions and nothing here rearranges them, so the window must
  // not be resized.
  setFixedSize(708, 627);

  WriteReport = CreateControl<QCheckBox>(
      this, "WriteReport", QRect(12, 12, 336, 17),
      QStringLiteral("Write results.csv and report.html into the output folder"));
  SkipExisting = CreateControl<QCheckBox>(
      this, "SkipExisting", QRect(12, 36, 336, 17),
      QStringLiteral("Skip entries whose thumbnail is already in Good (resume)"));
  CreateAutoSizeLabel(this, "RetriesLabel", 12, 65, QStringLiteral("Retries of a failed load:"));
  Retries = CreateControl<QSpinBox>(this, "Retries", QRect(160, 61, 57, 21));
  // The spin box clamps what Fill sets to this range, and ReadInto then returns the clamped
  // number.
  Retries->setRange(0, kMaxRetries);
  CreateAutoSizeLabel(this, "EngineLabel", 12, 93, QStringLiteral("Browser of runs:"));
  Engine = CreateControl<QComboBox>(this, "Engine", QRect(160, 89, 188, 21));
  // The position in the list is the stored value, so the order must stay: RequestsProblem takes
  // index 1 as System Chromium.
  Engine->addItems({QStringLiteral("Built-in"), QStringLiteral("System Chromium")});
  CreateAutoSizeLabel(this, "PagesAtOnceLabel", 12, 121, QStringLiteral("Pages at once:"));
  PagesAtOnce = CreateControl<QSpinBox>(this, "PagesAtOnce", QRect(160, 117, 57, 21));
  // Below 1 stands "Auto": the run picks the count.
  PagesAtOnce->setRange(kAutoPagesAtOnce, kMaxPagesAtOnce);
  // Qt shows this text in place of the range's minimum, so kAutoPagesAtOnce must remain the lower
  // bound; value() still returns the number.
  PagesAtOnce->setSpecialValueText(QStringLiteral("Auto"));
  CreateAutoSizeLabel(this, "WaitModeLabel", 12, 149, QStringLiteral("Wait:"));
  WaitMode = CreateControl<QComboBox>(this, "WaitMode", QRect(160, 145, 188, 21));
  // WaitModeChanged relies on "Quick" being index 1.
  WaitMode->addItems({QStringLiteral("Fixed pauses"), QStringLiteral("Quick")});
  CreateAutoSizeLabel(this, "QuietMsLabel", 12, 177, QStringLiteral("Quiet time (ms):"));
  QuietMs = CreateControl<QSpinBox>(this, "QuietMs", QRect(160, 173, 57, 21));
  QuietMs->setRange(0, kMaxQuietMs);
  PreScroll =
      CreateControl<QCheckBox>(this, "PreScroll", QRect(12, 203, 336, 17),
                               QStringLiteral("Scroll through the page first (lazy images)"));
  FreezeMotion = CreateControl<QCheckBox>(
      this, "FreezeMotion", QRect(12, 227, 336, 17),
      QStringLiteral("Stop animations and videos (the same page, the same thumbnail)"));
  AllowInternal =
      CreateControl<QCheckBox>(this, "AllowInternal", QRect(12, 251, 336, 17),
                               QStringLiteral("Let public pages lead to internal addresses"));
  WriteDatabase = CreateControl<QCheckBox>(
      this, "WriteDatabase", QRect(12, 275, 336, 17),
      QStringLiteral("Write results.sqlite with what was learnt of each page"));
  KeepCapture = CreateControl<QCheckBox>(
      this, "KeepCapture", QRect(12, 299, 336, 17),
      QStringLiteral("Keep the uncropped page picture beside each thumbnail"));
  CreateAutoSizeLabel(this, "ConsentLabel", 12, 329, QStringLiteral("Consent banners:"));
  Consent = CreateControl<QComboBox>(this, "Consent", QRect(160, 325, 188, 21));
  // The index is stored as settings.Consent, so reordering these entries would change what saved
  // settings mean.
  Consent->addItems({QStringLiteral("Keep"), QStringLiteral("Reject (else hide)"),
                     QStringLiteral("Hide")});
  // Controls created on this box are placed relative to its corner, not the window's.
  auto* preparation = CreateControl<QGroupBox>(this, "Preparation", QRect(12, 354, 336, 229),
                                               QStringLiteral("Page preparation"));
  // Adds one captioned line edit to the group. The label sits 4 pixels lower to line up with the
  // text: for ClickSelector the edit starts at 98 and its label at 102. The label's name is
  // derived from the edit's because CheckAndAccept looks it up that way.
  const auto edit = [preparation](const char* name, const char* caption, int top) {
    CreateAutoSizeLabel(preparation, (QByteArray(name) + "Label").constData(), 10, top + 4,
                        QString::fromUtf8(caption));
    return CreateControl<QLineEdit>(preparation, name, QRect(110, top, 216, 21));
  };
  CreateAutoSizeLabel(preparation, "ScaleFactorLabel", 10, 24, QStringLiteral("Scale factor:"));
  ScaleFactor = CreateControl<QComboBox>(preparation, "ScaleFactor", QRect(110, 20, 57, 21));
  for (QStringView factor : kScaleFactors) ScaleFactor->addItem(factor.toString());
  HideSelectors = edit("HideSelectors", "Hide:", 48);
  RemoveSelectors = edit("RemoveSelectors", "Remove:", 73);
  ClickSelector = edit("ClickSelector", "Click:", 98);
  WaitForSelector = edit("WaitForSelector", "Wait for:", 123);
  ElementSelector = edit("ElementSelector", "Element:", 148);
  PageCssFile = edit("PageCssFile", "Style sheet file:", 173);
  PageScriptFile = edit("PageScriptFile", "Script file:", 198);
  auto* requests = CreateControl<QGroupBox>(this, "Requests", QRect(360, 12, 336, 571),
                                            QStringLiteral("Page requests"));
  DarkMode = CreateControl<QCheckBox>(requests, "DarkMode", QRect(10, 24, 316, 17),
                                      QStringLiteral("Dark colour scheme"));
  CreateAutoSizeLabel(requests, "RequestHeadersLabel", 10, 52,
                      QStringLiteral("Headers, one \"Name: value\" a line:"));
  RequestHeaders = CreateControl<QPlainTextEdit>(requests, "RequestHeaders",
                                                 QRect(10, 72, 316, 150));
  CreateAutoSizeLabel(requests, "CookiesLabel", 10, 234,
                      QStringLiteral("Cookies, one \"name=value; domain=...\" a line:"));
  Cookies = CreateControl<QPlainTextEdit>(requests, "Cookies", QRect(10, 254, 316, 150));
  CreateAutoSizeLabel(requests, "ProxyLabel", 10, 420, QStringLiteral("Proxy:"));
  Proxy = CreateControl<QLineEdit>(requests, "Proxy", QRect(110, 416, 216, 21));
  for (QPlainTextEdit* lines : {RequestHeaders, Cookies}) {
    // Without wrapping, each row on screen is one header or one cookie.
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the field instead of typing a tab character, which keeps the focus order below
    // usable.
    lines->setTabChangesFocus(true);
  }
  OkButton =
      CreateControl<QPushButton>(this, "OkButton", QRect(536, 595, 75, 25), QStringLiteral("OK"));
  CancelButton = CreateControl<QPushButton>(this, "CancelButton", QRect(621, 595, 75, 25),
                                            QStringLiteral("Cancel"));
  // Enter in a line edit presses OK; in the two multi-line fields it starts a new line.
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &TRunSettingsDialog::CheckAndAccept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(WaitMode, &QComboBox::currentIndexChanged, this, &TRunSettingsDialog::WaitModeChanged);
  // The order runs down the left column, through its group, then the right column. A new control
  // needs a place here, or it keeps the position its creation gave it.
  SetTabOrder({WriteReport, SkipExisting, Retries, Engine, PagesAtOnce, WaitMode, QuietMs,
               PreScroll, FreezeMotion, AllowInternal, WriteDatabase, KeepCapture, Consent,
               ScaleFactor, HideSelectors, RemoveSelectors, ClickSelector, WaitForSelector,
               ElementSelector, PageCssFile, PageScriptFile, DarkMode, RequestHeaders, Cookies,
               Proxy, OkButton, CancelButton});
  // The signal fires only on a change, so the initial state, index 0, has to be applied by hand.
  WaitModeChanged();
}

// Enables the three options that go with quick waiting. Disabled controls keep their values and
// ReadInto still stores them, so switching the mode back and forth loses nothing.
void TRunSettingsDialog::WaitModeChanged() {
  const bool quick = WaitMode->currentIndex() == 1;
  QuietMs->setEnabled(quick);
  PreScroll->setEnabled(quick);
  FreezeMotion->setEnabled(quick);
}

// Stops at the first problem, shows it, puts the focus on the field and leaves the dialog open. It
// accepts only after both the table below and RequestsProblem find nothing.
void TRunSettingsDialog::CheckAndAccept() {
  const struct {
    QLineEdit* Edit;
    bool IsFile;
  } kChecked[] = {{HideSelectors, false},  {RemoveSelectors, false}, {ClickSelector, false},
                  {WaitForSelector, false}, {ElementSelector, false}, {PageCssFile, true},
                  {PageScriptFile, true}};
  for (const auto& checked : kChecked) {
    const QString value = checked.Edit->text().trimmed();
    // These fields are optional; an empty one is not checked.
    if (value.isEmpty()) continue;
    QFile file(value);
    // A folder is tested for first so that it gets its own wording. Other paths are actually
    // opened, which catches missing and unreadable files alike; the file closes again at the end
    // of the pass.
    const QString problem = !checked.IsFile             ? SelectorProblem(value)
                            : QFileInfo(value).isDir()  ? QStringLiteral("a folder, not a file")
                            : file.open(QIODevice::ReadOnly) ? QString()
                                                             : file.errorString();
    if (problem.isEmpty()) continue;
    // The search goes down into the group boxes. Each edit in the table must have a label named
    // after it, since the result is used without a null test.
    const QString label = findChild<QLabel*>(checked.Edit->objectName() + "Label")->text();
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("%1 %2\n%3").arg(label, value, problem));
    checked.Edit->setFocus();
    return;
  }
  // RequestsProblem sets this whenever it returns a text, so the setFocus below has a target.
  QWidget* field = nullptr;
  if (const QString problem = RequestsProblem(field); !problem.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), problem);
    field->setFocus();
    return;
  }
  accept();
}

// Checks headers, then cookies, then the proxy, and returns the message for the first fault, with
// field set to its control. An empty result means no fault, and field is then left untouched.
QString TRunSettingsDialog::RequestsProblem(QWidget*& field) const {
  const struct {
    QPlainTextEdit* Lines;
    QString (*Problem)(const QString&);
    QString (*Masked)(const QString&);
  } kLists[] = {
      {RequestHeaders, HeaderProblem, MaskedHeader},
      {Cookies, CookieProblem, MaskedCookie},
  };
  for (const auto& list : kLists) {
    // The call is to the free function Lines, not the member of that name; blank lines are thus
    // skipped, as they are when saving.
    for (const QString& line : Lines(*list.Lines)) {
      const QString problem = list.Problem(line);
      if (problem.isEmpty()) continue;
      field = list.Lines;
      // The message quotes what the Masked function returns, not the line as typed.
      return QStringLiteral("%1\n%2\n%3")
          .arg(findChild<QLabel*>(list.Lines->objectName() + "Label")->text(), list.Masked(line),
               problem);
    }
  }
  const QString proxy = Proxy->text().trimmed();
  if (proxy.isEmpty()) return {};
  QString problem;
  // The engine matters only once the address parses. A proxy that needs Chromium is refused with
  // Engine at 0 and passes at 1; one that does not parse keeps the problem ParseProxy reported.
  if (const std::optional<QUrl> url = ParseProxy(proxy, &problem)) {
    if (!ProxyNeedsChromium(*url) || Engine->currentIndex() == 1) return {};
    problem = QStringLiteral("An https:// proxy needs the System Chromium browser.");
  }
  field = Proxy;
  return QStringLiteral("Proxy: %1\n%2").arg(MaskedProxy(proxy), problem);
}

// Setting values works on disabled controls too, so QuietMs, PreScroll and FreezeMotion are filled
// whatever the wait mode.
void TRunSettingsDialog::Fill(const TSettings& settings) {
  WriteReport->setChecked(settings.WriteReport);
  SkipExisting->setChecked(settings.SkipExisting);
  Retries->setValue(settings.Retries);
  Engine->setCurrentIndex(settings.Engine);
  PagesAtOnce->setValue(settings.PagesAtOnce);
  // A change of index runs WaitModeChanged through the signal, so the dependent controls follow.
  WaitMode->setCurrentIndex(settings.WaitMode);
  QuietMs->setValue(settings.QuietMs);
  PreScroll->setChecked(settings.PreScroll);
  AllowInternal->setChecked(settings.AllowInternal);
  // The list is not editable, so a text that matches no entry leaves the current choice in place.
  ScaleFactor->setCurrentText(settings.ScaleFactor);
  HideSelectors->setText(settings.Preparation.Hide);
  RemoveSelectors->setText(settings.Preparation.Remove);
  ClickSelector->setText(settings.Preparation.Click);
  WaitForSelector->setText(settings.Preparation.WaitFor);
  ElementSelector->setText(settings.Preparation.Element);
  PageCssFile->setText(settings.Preparation.CssFile);
  PageScriptFile->setText(settings.Preparation.ScriptFile);
  DarkMode->setChecked(settings.Preparation.Dark);
  // One entry a line, the form that Lines splits again in ReadInto.
  RequestHeaders->setPlainText(settings.Preparation.Headers.join(u'\n'));
  Cookies->setPlainText(settings.Preparation.Cookies.join(u'\n'));
  Proxy->setText(settings.Preparation.Proxy);
  FreezeMotion->setChecked(settings.FreezeMotion);
  Consent->setCurrentIndex(settings.Consent);
  WriteDatabase->setChecked(settings.WriteDatabase);
  KeepCapture->setChecked(settings.KeepCapture);
}

// Assigns field by field, so whatever else the caller's settings hold stays as it was.
void TRunSettingsDialog::ReadInto(TSettings& settings) const {
  settings.WriteReport = WriteReport->isChecked();
  settings.SkipExisting = SkipExisting->isChecked();
  settings.Retries = Retries->value();
  settings.Engine = Engine->currentIndex();
  settings.PagesAtOnce = PagesAtOnce->value();
  settings.WaitMode = WaitMode->currentIndex();
  settings.QuietMs = QuietMs->value();
  settings.PreScroll = PreScroll->isChecked();
  settings.AllowInternal = AllowInternal->isChecked();
  // Stored as text, unlike the other lists, which store their index.
  settings.ScaleFactor = ScaleFactor->currentText();
  // Trimmed as in CheckAndAccept, so the value stored is the value that was checked.
  settings.Preparation.Hide = HideSelectors->text().trimmed();
  settings.Preparation.Remove = RemoveSelectors->text().trimmed();
  settings.Preparation.Click = ClickSelector->text().trimmed();
  settings.Preparation.WaitFor = WaitForSelector->text().trimmed();
  settings.Preparation.Element = ElementSelector->text().trimmed();
  settings.Preparation.CssFile = PageCssFile->text().trimmed();
  settings.Preparation.ScriptFile = PageScriptFile->text().trimmed();
  settings.Preparation.Dark = DarkMode->isChecked();
  // Blank lines are dropped here, so reopening the dialog shows the lists without them.
  settings.Preparation.Headers = Lines(*RequestHeaders);
  settings.Preparation.Cookies = Lines(*Cookies);
  settings.Preparation.Proxy = Proxy->text().trimmed();
  settings.FreezeMotion = FreezeMotion->isChecked();
  settings.Consent = Consent->currentIndex();
  settings.WriteDatabase = WriteDatabase->isChecked();
  settings.KeepCapture = KeepCapture->isChecked();
}

}  // namespace vistrel
