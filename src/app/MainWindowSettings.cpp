// The main window's inputs and fields as one settings record, and back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/MainWindow.h"

namespace vistrel {

namespace {

// Leaves the present choice alone when the index is not in the list. With the two entries of
// ComboBox2, 0 and 1 are applied, while -1 or 5 changes nothing; passing such a value on would
// leave the box with no selection, and -1 would then be saved.
void SetIndexIfListed(QComboBox* comboBox, int index) {
  if (index >= 0 && index < comboBox->count()) comboBox->setCurrentIndex(index);
}

}  // namespace

// Gathers the whole record, both for saving and for the options of a run. Texts are copied as
// typed, with no check or conversion to numbers. A new setting has to be added here and in
// SettingsToControls or SettingsToFields, or it is lost on the way through the window.
TSettings TForm1::ControlsToSettings() const {
  TSettings s;
  s.DomainsFile = Edit1->text();
  s.IEWidth = Edit2->text();
  s.IEHeight = Edit3->text();
  s.OutFolder = Edit4->text();
  s.FitMode = RadioButton4->isChecked();
  s.ThumbSize = Edit5->text();
  s.ThumbMaxWidth = Edit8->text();
  s.ThumbMaxHeight = Edit9->text();
  s.LoadTimeout = Edit6->text();
  s.ThumnailDelay = Edit11->text();
  s.CloseOnComplete = CheckBox6->isChecked();
  s.RemoveScrollbars = CheckBox1->isChecked();
  s.SingleMode = !RadioButton1->isChecked();
  s.Domain = Edit7->text();
  s.AutoWidth = CheckBox2->isChecked();
  s.AutoHeight = CheckBox3->isChecked();
  s.OutFileName = ComboBox1->currentIndex();
  s.OutFormat = ComboBox2->currentIndex();
  s.JPEGQuality = Edit10->text();
  s.IncludeQueryParams = CheckBox4->isChecked();
  s.AddWatermark = CheckBox5->isChecked();
  // From here on the values have no control in this window. They are carried in fields so that
  // saving writes them back unchanged.
  s.Watermark = FWatermark;
  s.UserAgents = FUserAgents;
  s.RotateUA = FRotateUA;
  s.WriteReport = FWriteReport;
  s.SkipExisting = FSkipExisting;
  s.Retries = FRetries;
  s.Engine = FEngine;
  s.AllowLocalFiles = FAllowLocalFiles;
  s.PageMemoryLimit = FPageMemoryLimit;
  s.MemoryBudget = FMemoryBudget;
  s.PagesAtOnce = FPagesAtOnce;
  s.WaitMode = FWaitMode;
  s.QuietMs = FQuietMs;
  s.PreScroll = FPreScroll;
  s.AllowInternal = FAllowInternal;
  s.Preparation = FPreparation;
  s.ScaleFactor = FScaleFactor;
  s.Consent = FConsent;
  s.FreezeMotion = FFreezeMotion;
  s.WriteDatabase = FWriteDatabase;
  s.KeepCapture = FKeepCapture;
  return s;
}

// The reverse of ControlsToSettings. Each radio pair is set by checking the wanted button, because
// Qt does not let the checked button of an exclusive group be unchecked directly.
void TForm1::SettingsToControls(const TSettings& s) {
  Edit1->setText(s.DomainsFile);
  Edit2->setText(s.IEWidth);
  Edit3->setText(s.IEHeight);
  Edit4->setText(s.OutFolder);
  (s.FitMode ? RadioButton4 : RadioButton3)->setChecked(true);
  Edit5->setText(s.ThumbSize);
  Edit8->setText(s.ThumbMaxWidth);
  Edit9->setText(s.ThumbMaxHeight);
  Edit6->setText(s.LoadTimeout);
  Edit11->setText(s.ThumnailDelay);
  CheckBox6->setChecked(s.CloseOnComplete);
  CheckBox1->setChecked(s.RemoveScrollbars);
  (s.SingleMode ? RadioButton2 : RadioButton1)->setChecked(true);
  Edit7->setText(s.Domain);
  CheckBox2->setChecked(s.AutoWidth);
  CheckBox3->setChecked(s.AutoHeight);
  SetIndexIfListed(ComboBox1, s.OutFileName);
  SetIndexIfListed(ComboBox2, s.OutFormat);
  Edit10->setText(s.JPEGQuality);
  CheckBox4->setChecked(s.IncludeQueryParams);
  CheckBox5->setChecked(s.AddWatermark);
  // Comes before the final ComboBox2Click, so that the handler runs with controls and fields both
  // up to date.
  SettingsToFields(s);
  // The quality edit follows the format however the format was set.
  ComboBox2Click();
}

// Takes over just the settings without a control; the list mirrors the second part of
// ControlsToSettings.
void TForm1::SettingsToFields(const TSettings& s) {
  FWatermark = s.Watermark;
  FUserAgents = s.UserAgents;
  FRotateUA = s.RotateUA;
  FWriteReport = s.WriteReport;
  FSkipExisting = s.SkipExisting;
  FRetries = s.Retries;
  FEngine = s.Engine;
  FAllowLocalFiles = s.AllowLocalFiles;
  FPageMemoryLimit = s.PageMemoryLimit;
  FMemoryBudget = s.MemoryBudget;
  FPagesAtOnce = s.PagesAtOnce;
  FWaitMode = s.WaitMode;
  FQuietMs = s.QuietMs;
  FPreScroll = s.PreScroll;
  FAllowInternal = s.AllowInternal;
  FPreparation = s.Preparation;
  FScaleFactor = s.ScaleFactor;
  FConsent = s.Consent;
  FFreezeMotion = s.FreezeMotion;
  FWriteDatabase = s.WriteDatabase;
  FKeepCapture = s.KeepCapture;
}

// Starts from the window's present values, so a setting that the loader leaves untouched returns
// to its control as it was.
void TForm1::LoadSettings() {
  TSettings settings = ControlsToSettings();
  // The qualifier is needed: inside the class the plain name would find this method, not the free
  // function.
  vistrel::LoadSettings(settings);
  SettingsToControls(settings);
}

void TForm1::SaveSettings() { vistrel::SaveSettings(ControlsToSettings()); }

}  // namespace vistrel
