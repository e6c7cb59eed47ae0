/*
 * Moves watermark settings between a TWatermarkSettings and the form's fields. Fill writes the
 * fields, the user edits them, and OK runs OnApply, from which the caller can call ReadInto to
 * parse them back. Numbers travel as text and alignments as combo box indexes, so Fill and
 * ReadInto must treat each field alike.
 */
#include "dialogs/WatermarkDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/ColorBox.h"
#include "dialogs/Controls.h"
#include "dialogs/ErrorDisplay.h"
#include "settings/WholeNumber.h"

namespace vistrel {

// Only the scheme and its colon count: "HTTP:" at the start matches, while "C:\logo.png" does not.
bool IsWebAddress(const QString& text) {
  for (const char* scheme : {"http:", "https:", "ftp:"}) {
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  }
  return false;
}

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Watermark"));
  // CustomizeWindowHint drops the default title bar hints, so just the ones listed here appear.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(ProgramFont());
  setFixedSize(539, 206);

  Button1 =
      CreateControl<QPushButton>(this, "Button1", QRect(16, 160, 81, 29), QStringLiteral("OK"));
  Button2 = CreateControl<QPushButton>(this, "Button2", QRect(112, 160, 81, 29),
                                       QStringLiteral("Cancel"));
  GroupBox5 = CreateControl<QGroupBox>(this, "GroupBox5", QRect(10, 9, 519, 137));
  // The controls below are children of the group box, so their coordinates count from its corner,
  // not the dialog's.
  QGroupBox* box = GroupBox5;
  Label20 = CreateAutoSizeLabel(box, "Label20", 16, 22, QStringLiteral("Image File:"));
  Edit6 = CreateControl<QLineEdit>(box, "Edit6", QRect(80, 20, 393, 21));
  Button3 =
      CreateControl<QPushButton>(box, "Button3", QRect(478, 20, 25, 23), QStringLiteral("..."));
  Label21 = CreateAutoSizeLabel(box, "Label21", 16, 52, QStringLiteral("Alpha (%):"));
  // This text and the two indents of 10 stand only until Fill replaces them.
  Edit7 = CreateControl<QLineEdit>(box, "Edit7", QRect(80, 50, 41, 21), QStringLiteral("50"));
  Label22 = CreateAutoSizeLabel(box, "Label22", 160, 52, QStringLiteral("Horizontal Align:"));
  ComboBox1 = CreateControl<QComboBox>(box, "ComboBox1", QRect(264, 50, 73, 21));
  // The order is part of the stored value: HAlign is the index, 0 for Left, 1 for Center and 2 for
  // Right. VAlign follows the list of ComboBox3 in the same way.
  ComboBox1->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
  Label23 = CreateAutoSizeLabel(box, "Label23", 352, 52, QStringLiteral("Vertical Align:"));
  ComboBox3 = CreateControl<QComboBox>(box, "ComboBox3", QRect(432, 50, 73, 21));
  ComboBox3->addItems({QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")});
  CheckBox2 = CreateControl<QCheckBox>(box, "CheckBox2", QRect(16, 80, 113, 17),
                                       QStringLiteral("Transparent Color:"));
  Label24 = CreateAutoSizeLabel(box, "Label24", 160, 80, QStringLiteral("Horizontal Indent:"));
  Edit8 = CreateControl<QLineEdit>(box, "Edit8", QRect(272, 78, 41, 21), QStringLiteral("10"));
  Label25 = CreateAutoSizeLabel(box, "Label25", 344, 80, QStringLiteral("Vertical Indent:"));
  Edit10 = CreateControl<QLineEdit>(box, "Edit10", QRect(432, 78, 41, 21), QStringLiteral("10"));
  ColorBox1 = CreateControl<TColorBox>(box, "ColorBox1", QRect(16, 104, 129, 22));

  // Qt's default tab order follows creation; this one puts the check box and the "..." button
  // last. It has to run after all the controls exist.
  SetTabOrder({Button1, Button2, Edit6, Edit7, ComboBox1, ComboBox3, Edit8, Edit10, ColorBox1,
               CheckBox2, Button3});
  for (QPushButton* button : {Button1, Button2, Button3}) button->setAutoDefault(false);

  ConnectHandler(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHandler(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);

  OpenDialog2.Title = QStringLiteral("Watermark Image");
  OpenDialog2.Filter = QStringLiteral(
      "Picture files (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png|All files (*.*)|*.*");
}

void TForm3::Fill(const TWatermarkSettings& settings) {
  Edit6->setText(settings.File);
  Edit7->setText(QString::number(settings.Alpha));
  // An index outside 0 to 2 leaves the box with nothing selected, and ReadInto then returns -1.
  ComboBox1->setCurrentIndex(settings.HAlign);
  ComboBox3->setCurrentIndex(settings.VAlign);
  Edit8->setText(QString::number(settings.HIndent));
  Edit10->setText(QString::number(settings.VIndent));
  CheckBox2->setChecked(settings.CustonTrColor);
  ColorBox1->SetSelected(settings.TrColor);
}

void TForm3::ReadInto(TWatermarkSettings& settings) const {
  settings.File = Edit6->text();
  // With "abc" here, File is already copied while Alpha and all after it keep their old values. A
  // caller that needs all or nothing should pass a copy.
  settings.Alpha = StrToInt(Edit7->text());
  settings.HAlign = ComboBox1->currentIndex();
  settings.VAlign = ComboBox3->currentIndex();
  settings.HIndent = StrToInt(Edit8->text());
  settings.VIndent = StrToInt(Edit10->text());
  settings.CustonTrColor = CheckBox2->isChecked();
  settings.TrColor = ColorBox1->Selected();
}

void TForm3::Button1Click() {
  if (!OnApply) return;
  // The callback runs before accept(), so an exception from it skips the closing.
  OnApply(*this);
  accept();
}

void TForm3::Button3Click() {
  // OpenDialog2 lives as long as the form, so when the field holds a web address it keeps the name
  // it last had.
  if (!IsWebAddress(Edit6->text())) OpenDialog2.FileName = Edit6->text();
  // Cancelling the file dialog leaves the field's text alone.
  if (OpenDialog2.Execute(this)) Edit6->setText(OpenDialog2.FileName);
}

}  // namespace vistrel
