// The controls of the main window, at the places and with the contents the window is known by.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>

#include "app/BrowserPanel.h"
#include "app/LinkLabel.h"
#include "app/MainWindow.h"
#include "app/Publisher.h"
#include "app/StatusBar.h"
#include "app/WrapRadioButton.h"
#include "dialogs/Anchors.h"
#include "dialogs/Controls.h"
#include "dialogs/ScrollHandles.h"

namespace vistrel {

namespace {

// The height counts the status bar, so the client area below gets 659 - 19 = 640 pixels of it.
constexpr QSize kClientSize(794, 659);
// Must equal the fixed height that TStatusBar gives itself, or the client area's starting height
// would not match the room left above the bar.
constexpr int kStatusBarHeight = 19;
constexpr int kLabelHeight = 13;

const QString kNotice = QStringLiteral("\u00A9 2009-20%.2d ") + PublisherName();

// A caption of fixed width, aligned to its right edge beside the edit it names.
QLabel* CreateRightAlignedLabel(QWidget* parent, const char* name, int top,
                                const QString& caption) {
  // Left 8 and width 121 put the caption's right edge at 129, seven pixels before an edit placed
  // at 136. Only the top differs from one caption to the next.
  auto* label = CreateControl<QLabel>(parent, name, QRect(8, top, 121, kLabelHeight), caption);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

QPushButton* CreateBoldButton(QWidget* parent, const char* name, const QRect& geometry,
                              const QString& caption) {
  auto* button = CreateControl<QPushButton>(parent, name, geometry, caption);
  // Works on a copy of the font the button already has, so that only the weight changes and the
  // family and size stay as they were.
  QFont bold = button->font();
  bold.setBold(true);
  button->setFont(bold);
  return button;
}

// A small camera for "Grab Thumbnail".
QIcon CameraIcon() {
  QPixmap pixmap(16, 16);
  // A new pixmap holds undefined pixels, so it is cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
  painter.setBrush(QColor(0x70, 0x70, 0x78));
  // Half-pixel coordinates centre the one-pixel pen on a pixel: the left edge at 1.5 fills column
  // 1 alone, where an edge at 1.0 would be smeared over columns 0 and 1 by the antialiasing.
  painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
  painter.drawRect(QRectF(5.5, 2.5, 5, 2));
  painter.setBrush(QColor(0xA8, 0xC8, 0xF0));
  // The lens has the body's centre (1.5 + 13 / 2 = 8 and 4.5 + 9 / 2 = 9) and is drawn last so
  // that it lies over the body.
  painter.drawEllipse(QPointF(8, 9), 2.8, 2.8);
  return QIcon(pixmap);
}

}  // namespace

// Builds the controls in their starting state. The client area has to come first, because
// CreateGroupBox1 and CreateStatistics fetch it through centralWidget(). SetAnchors uses both the
// controls and anchors_, so it can run only after this method. The order in which the controls are
// made is also Qt's default Tab order, so moving a line here changes the path of the keyboard
// focus.
void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QCoreApplication::applicationName());
  // Set before the children are made: they inherit it, and a control sized from its text, such as
  // Label15, has to measure with the final font.
  setFont(ProgramFont());
  resize(kClientSize);
  // The controls stand where they were placed and only stretch or move right: any smaller and
  // the window would cut them off or lay the status bar's parts over each other.
  setMinimumSize(kClientSize);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  // Sized by hand, since the main window's layout has not yet done it. The anchor keeper is given
  // this size, 794 by 640, at the end of the method, and it is the size that the coordinates below
  // are meant for.
  client->resize(kClientSize.width(), kClientSize.height() - kStatusBarHeight);
  setCentralWidget(client);
  QWidget* c = client;

  // Qt makes radio buttons with the same parent exclude each other, so this one and RadioButton2
  // form a pair. The two in GroupBox1 have another parent and are chosen independently.
  RadioButton1 = CreateControl<QRadioButton>(c, "RadioButton1", QRect(8, 14, 121, 17),
                                             QStringLiteral("Domains/URLs File:"));
  RadioButton1->setChecked(true);
  Edit1 = CreateControl<QLineEdit>(c, "Edit1", QRect(136, 13, 458, 21));
  Button1 = CreateControl<QPushButton>(c, "Button1", QRect(600, 11, 25, 23), QStringLiteral("..."));
  RadioButton2 = CreateControl<QRadioButton>(c, "RadioButton2", QRect(8, 41, 121, 17),
                                             QStringLiteral("Single Domain/URL:"));
  Edit7 = CreateControl<QLineEdit>(c, "Edit7", QRect(136, 40, 370, 21));
  Button5 = CreateControl<QPushButton>(c, "Button5", QRect(512, 39, 113, 29),
                                       QStringLiteral("Load Domain/URL"));
  Label2 = CreateRightAlignedLabel(c, "Label2", 78, QStringLiteral("Web Page Size - Width:"));
  Edit2 = CreateControl<QLineEdit>(c, "Edit2", QRect(136, 75, 41, 21));
  Label3 = CreateAutoSizeLabel(c, "Label3", 192, 78, QStringLiteral("Height:"));
  Edit3 = CreateControl<QLineEdit>(c, "Edit3", QRect(232, 75, 41, 21));
  Label14 = CreateAutoSizeLabel(c, "Label14", 296, 78, QStringLiteral("Load Timeout (sec):"));
  Edit6 = CreateControl<QLineEdit>(c, "Edit6", QRect(400, 75, 41, 21));
  Label18 = CreateAutoSizeLabel(c, "Label18", 464, 78, QStringLiteral("Delay (sec):"));
  Edit11 = CreateControl<QLineEdit>(c, "Edit11", QRect(536, 75, 41, 21));
  Label4 = CreateRightAlignedLabel(c, "Label4", 104, QStringLiteral("Output Folder:"));
  Edit4 = CreateControl<QLineEdit>(c, "Edit4", QRect(135, 100, 458, 21));
  Button2 = CreateControl<QPushButton>(c, "Button2", QRect(600, 99, 25, 23), QStringLiteral("..."));
  Label16 = CreateRightAlignedLabel(c, "Label16", 131, QStringLiteral("Output File Name:"));
  ComboBox1 = CreateControl<QComboBox>(c, "ComboBox1", QRect(136, 128, 169, 21));
  // The position is the stored value: OutFileName runs from 0 for "Domain" to 3 for "Domain + Path
  // + Document". Reordering the entries would change what existing settings mean.
  ComboBox1->addItems({QStringLiteral("Domain"), QStringLiteral("Document"),
                       QStringLiteral("Path + Document"),
                       QStringLiteral("Domain + Path + Document")});
  CheckBox4 = CreateControl<QCheckBox>(c, "CheckBox4", QRect(320, 129, 137, 17),
                                       QStringLiteral("Include Query Params"));
  Label17 = CreateAutoSizeLabel(c, "Label17", 56, 163, QStringLiteral("Output Format:"));
  ComboBox2 = CreateControl<QComboBox>(c, "ComboBox2", QRect(136, 160, 81, 21));
  // OutFormat is likewise the position here, 0 for JPEG and 1 for PNG.
  ComboBox2->addItems({QStringLiteral("JPEG"), QStringLiteral("PNG")});
  Label13 = CreateAutoSizeLabel(c, "Label13", 256, 163, QStringLiteral("JPEG Quality (1-100):"));
  Edit10 = CreateControl<QLineEdit>(c, "Edit10", QRect(376, 160, 38, 21));
  CheckBox5 = CreateControl<QCheckBox>(c, "CheckBox5", QRect(256, 193, 81, 17),
                                       QStringLiteral("Watermark"));
  Button7 = CreateControl<QPushButton>(c, "Button7", QRect(344, 189, 79, 25),
                                       QStringLiteral("Settings.."));
  CreateGroupBox1();
  CheckBox1 = CreateControl<QCheckBox>(c, "CheckBox1", QRect(648, 136, 113, 17),
                                       QStringLiteral("Remove Scrollbars"));
  CheckBox2 = CreateControl<QCheckBox>(c, "CheckBox2", QRect(648, 160, 97, 17),
                                       QStringLiteral("Auto Width"));
  CheckBox3 = CreateControl<QCheckBox>(c, "CheckBox3", QRect(648, 184, 97, 17),
                                       QStringLiteral("Auto Height"));
  CreateStatistics();
  Button9 = CreateControl<QPushButton>(c, "Button9", QRect(648, 207, 140, 25),
                                       QStringLiteral("Rotate User Agents..."));
  Button6 = CreateControl<QPushButton>(c, "Button6", QRect(648, 238, 140, 29),
                                       QStringLiteral("Grab Thumbnail"));
  Button6->setIcon(CameraIcon());
  Button6->setEnabled(false);
  CheckBox6 = CreateControl<QCheckBox>(c, "CheckBox6", QRect(449, 238, 129, 17),
                                       QStringLiteral("Close on complete"));
  Button10 = CreateControl<QPushButton>(c, "Button10", QRect(582, 240, 60, 25),
                                        QStringLiteral("Options..."));
  Label1 = CreateAutoSizeLabel(c, "Label1", 16, 200, kNotice);
  Label15 =
      CreateControl<TLinkLabel>(c, "Label15", QRect(16, 224, 74, kLabelHeight), PublisherName());
  // The width of 74 is only a start. The label is fitted to its text, whatever name
  // PublisherName() returns, so that the link's area ends where the name does.
  Label15->resize(Label15->sizeHint().width(), kLabelHeight);
  Button8 = CreateBoldButton(c, "Button8", QRect(128, 224, 89, 29), QStringLiteral("Donate!"));
  Button3 = CreateBoldButton(c, "Button3", QRect(252, 232, 81, 29), QStringLiteral("Start"));
  Button3->setEnabled(false);
  Button4 = CreateBoldButton(c, "Button4", QRect(340, 232, 83, 29), QStringLiteral("Stop"));
  // No run is going yet, so there is nothing to stop.
  Button4->setEnabled(false);

  ScrollBox1 = CreateControl<QScrollArea>(c, "ScrollBox1", QRect(8, 273, 777, 352));
  ShowScrollHandles(ScrollBox1);
  // Made without a parent, because setWidget below hands it to the scroll area, which then owns
  // and deletes it.
  Panel1 = new TBrowserPanel;
  // Sized before setWidget, which would otherwise apply the panel's size hint. A scroll area
  // leaves its widget's size alone by default, so a panel of 1200 by 800 in a box of 777 by 352 is
  // scrolled rather than squeezed.
  Panel1->resize(1200, 800);
  ScrollBox1->setWidget(Panel1);

  StatusBar1 = new TStatusBar(this);
  setStatusBar(StatusBar1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Only prepared here. Button3Click starts the timer and LeaveRunningState stops it, so the
  // statistics are refreshed about twice a second during a run.
  Timer1->setInterval(500);

  // Pairs of a description and its pattern, all separated by bars; a further file type needs both
  // parts.
  OpenDialog1.Filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*");
  anchors_ = new TAnchorKeeper(client, client->size());
}

// The coordinates inside count from the group box's own corner: Edit5 at (104, 21) stands at (744,
// 29) in the client area.
void TForm1::CreateGroupBox1() {
  GroupBox1 = CreateControl<QGroupBox>(centralWidget(), "GroupBox1", QRect(640, 8, 145, 113),
                                       QStringLiteral("Thumbnail Size"));
  QWidget* g = GroupBox1;
  // The caption is too long for 89 pixels, so this button is of the wrapping kind, and its height
  // of 33 leaves room for two lines.
  RadioButton3 = CreateControl<TWrapRadioButton>(g, "RadioButton3", QRect(8, 16, 89, 33),
                                                 QStringLiteral("Percent of original size:"));
  // The starting choice corresponds to FitMode being false, which ControlsToSettings reads from
  // RadioButton4 alone.
  RadioButton3->setChecked(true);
  Edit5 = CreateControl<QLineEdit>(g, "Edit5", QRect(104, 21, 33, 21));
  RadioButton4 = CreateControl<QRadioButton>(g, "RadioButton4", QRect(8, 56, 121, 17),
                                             QStringLiteral("Max. width / height"));
  Edit8 = CreateControl<QLineEdit>(g, "Edit8", QRect(24, 80, 49, 21));
  Edit9 = CreateControl<QLineEdit>(g, "Edit9", QRect(88, 80, 49, 21));
}

// Lays out the captions and the values that StatsChanged rewrites during a run. The counters have
// a fixed width instead of fitting their first text, "0", so that longer numbers still show. They
// end at 608 + 40 = 648, where the right-hand column of controls begins.
void TForm1::CreateStatistics() {
  QWidget* c = centralWidget();
  Label7 = CreateAutoSizeLabel(c, "Label7", 449, 152, QStringLiteral("Processed Domains/URLs:"));
  Label8 =
      CreateControl<QLabel>(c, "Label8", QRect(608, 152, 40, kLabelHeight), QStringLiteral("0"));
  Label9 = CreateAutoSizeLabel(c, "Label9", 449, 172, QStringLiteral("Good Thumbnails:"));
  Label10 =
      CreateControl<QLabel>(c, "Label10", QRect(608, 172, 40, kLabelHeight), QStringLiteral("0"));
  Label11 = CreateAutoSizeLabel(c, "Label11", 449, 192,
                                QStringLiteral("Failed (timeout or HTTP error):"));
  Label12 =
      CreateControl<QLabel>(c, "Label12", QRect(608, 192, 40, kLabelHeight), QStringLiteral("0"));
  Label5 = CreateAutoSizeLabel(c, "Label5", 449, 212, QStringLiteral("Elapsed Time:"));
  Label6 = CreateControl<QLabel>(c, "Label6", QRect(520, 212, 120, kLabelHeight),
                                 QStringLiteral("0:00:00"));
}

// Tells the keeper which controls follow the window's edges. A control not named here is given no
// anchors by this method.
void TForm1::SetAnchors() {
  const TAnchors stretch = TAnchor::Left | TAnchor::Top | TAnchor::Right;
  // These edits take up the extra width. With the client area 100 pixels wider, at 894, Edit1
  // grows from 458 to 558 and ends at 694.
  for (QWidget* edit : std::initializer_list<QWidget*>{Edit1, Edit7, Edit4}) {
    anchors_->Anchor(edit, stretch);
  }
  // These move right by the same amount: Button1 goes from 600 to 700 and keeps its gap of 6 after
  // Edit1. A control to the right of a stretching edit has to be listed here, or the edit would
  // grow over it.
  for (QWidget* control :
       std::initializer_list<QWidget*>{Button1, Button5, Button2, GroupBox1, CheckBox1, CheckBox2,
                                       CheckBox3, Button6, Button9}) {
    anchors_->Anchor(control, TAnchor::Top | TAnchor::Right);
  }
  // The only control that also takes up extra height. Nothing stands below it in the client area,
  // so nothing has to move down.
  anchors_->Anchor(ScrollBox1, TAnchor::Left | TAnchor::Top | TAnchor::Right | TAnchor::Bottom);
}

}  // namespace vistrel
