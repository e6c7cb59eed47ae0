#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vistrel {

// Edits the user-agent list and the rotation switch on a copy; the caller's values change only
// when the user confirms.
class TForm4 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);

  // Shows the dialog for rotateUA and userAgents; true, with both updated, after OK.
  bool Execute(bool& rotateUA, QStringList& userAgents);

  void Button1Click();

  QCheckBox* CheckBox1;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
  QPushButton* Button2;

  // Taken at the last OK: the check box and the memo's non-empty lines.
  bool FRotateUA = false;
  QStringList FUserAgents;
};

}  // namespace vistrel
