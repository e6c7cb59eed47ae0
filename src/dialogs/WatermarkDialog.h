#pragma once

#include <QDialog>
#include <functional>

#include "core/WatermarkSettings.h"
#include "dialogs/FileDialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vistrel {

class TColorBox;

// Whether text begins with "http:", "https:" or "ftp:" in any letter case: such an image path
// is not handed to the file dialog.
bool IsWebAddress(const QString& text);

// The watermark settings dialog. It keeps no settings of its own: the caller fills it, and
// OnApply reads it back when OK is pressed.
class TForm3 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

  // Puts settings into the fields, in the order of the fields.
  void Fill(const TWatermarkSettings& settings);
  // Copies the fields into settings in the same order; a field that holds no whole number
  // raises EConvertError, leaving the fields before it copied and the later ones as they were.
  void ReadInto(TWatermarkSettings& settings) const;

  // Called by OK; an error it raises keeps the dialog open. Without it, OK does nothing.
  std::function<void(TForm3& sender)> OnApply;

  void Button1Click();
  void Button3Click();

  QPushButton* Button1;
  QPushButton* Button2;
  QGroupBox* GroupBox5;
  QLabel* Label20;
  QLineEdit* Edit6;
  QPushButton* Button3;
  QLabel* Label21;
  QLineEdit* Edit7;
  QLabel* Label22;
  QComboBox* ComboBox1;
  QLabel* Label23;
  QComboBox* ComboBox3;
  QCheckBox* CheckBox2;
  QLabel* Label24;
  QLineEdit* Edit8;
  QLabel* Label25;
  QLineEdit* Edit10;
  TColorBox* ColorBox1;
  TOpenDialog OpenDialog2;
};

}  // namespace vistrel
