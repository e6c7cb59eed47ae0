/*
 * Edits a list of user agents as text, one to a line. Execute loads the widgets and waits;
 * Button1Click parses them into FRotateUA and FUserAgents and accepts, and only then does Execute
 * copy those two fields to the caller.
 */
#include "dialogs/UserAgentsDialog.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/Controls.h"
#include "dialogs/ErrorDisplay.h"

namespace vistrel {

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("User Agents"));
  setFont(ProgramFont());
  setFixedSize(593, 315);

  CheckBox1 = CreateControl<QCheckBox>(this, "CheckBox1", QRect(24, 24, 121, 17),
                                       QStringLiteral("Rotate User Agents:"));
  Memo1 = CreateControl<QPlainTextEdit>(this, "Memo1", QRect(24, 47, 553, 202));
  // Without wrapping, a long agent stays on one row, so each row is one entry of the list.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Button1 =
      CreateControl<QPushButton>(this, "Button1", QRect(200, 264, 75, 30), QStringLiteral("OK"));
  Button2 = CreateControl<QPushButton>(this, "Button2", QRect(296, 264, 75, 30),
                                       QStringLiteral("Cancel"));
  for (QPushButton* button : {Button1, Button2}) button->setAutoDefault(false);

  ConnectHandler(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm4::Execute(bool& rotateUA, QStringList& userAgents) {
  CheckBox1->setChecked(rotateUA);
  QString text;
  // Every agent ends in a newline: "A" and "B" become "A\nB\n", which splits into "A", "B" and an
  // empty line that Button1Click drops.
  for (const QString& agent : userAgents) text += agent + QLatin1Char('\n');
  Memo1->setPlainText(text);
  if (exec() != QDialog::Accepted) return false;
  rotateUA = FRotateUA;
  userAgents = FUserAgents;
  return true;
}

void TForm4::Button1Click() {
  FUserAgents.clear();
  FRotateUA = CheckBox1->isChecked();
  for (const QString& line : Memo1->toPlainText().split(QLatin1Char('\n'))) {
    if (!line.isEmpty()) FUserAgents << line;
  }
  // Rotation needs at least one agent to choose from; with the switch off an empty list is
  // accepted. The early return leaves the dialog open with the text as typed.
  if (FRotateUA && FUserAgents.isEmpty()) {
    QMessageBox::warning(this, QStringLiteral("User Agents"),
                         QStringLiteral("Please, enter one or more User Agents"));
    return;
  }
  accept();
}

}  // namespace vistrel
