/*
 * Shows a thumbnail in a scrollable label and saves it on request. AssignPicture makes the
 * dialog's own copy, and both the label and Save As work from that copy, so the caller's image may
 * go away afterwards. Until a picture is assigned, Save As does nothing.
 */
#include "dialogs/ThumbnailDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

#include "dialogs/Anchors.h"
#include "dialogs/Controls.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/ScrollHandles.h"
#include "imaging/QtImage.h"

namespace vistrel {

namespace {

constexpr QSize kClientSize(596, 427);

const QString kJpegFilter = QStringLiteral("JPEG Files (*.JPG)|*.JPG|All Files (*.*)|*.*");
const QString kPngFilter = QStringLiteral("PNG Files (*.PNG)|*.PNG|All Files (*.*)|*.*");

// Copies by concrete type, since the base reference alone does not tell which class to construct.
// What is not a PNG is taken for a JPEG; a third type would raise std::bad_cast here.
std::unique_ptr<TThumbnailImage> CopyOf(const TThumbnailImage& image) {
  if (const auto* png = dynamic_cast<const TPngImage*>(&image)) {
    return std::make_unique<TPngImage>(*png);
  }
  return std::make_unique<TJPEGImage>(dynamic_cast<const TJPEGImage&>(image));
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Thumbnail"));
  setFont(ProgramFont());
  resize(kClientSize);

  ScrollBox1 = CreateControl<QScrollArea>(this, "ScrollBox1", QRect(8, 8, 577, 377));
  FillWhite(ScrollBox1->viewport());
  ShowScrollHandles(ScrollBox1);
  Image1 = new QLabel;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->resize(561, 353);
  ScrollBox1->setWidget(Image1);

  Button1 =
      CreateControl<QPushButton>(this, "Button1", QRect(8, 392, 81, 29), QStringLiteral("Close"));
  Button2 = CreateControl<QPushButton>(this, "Button2", QRect(96, 392, 89, 29),
                                       QStringLiteral("Save As..."));
  // With auto-default off, Enter presses neither button.
  for (QPushButton* button : {Button1, Button2}) button->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  ConnectHandler(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);

  auto* anchors = new TAnchorKeeper(this, kClientSize);
  anchors->Anchor(ScrollBox1, TAnchor::Left | TAnchor::Top | TAnchor::Right | TAnchor::Bottom);
  anchors->Anchor(Button1, TAnchor::Left | TAnchor::Bottom);
  anchors->Anchor(Button2, TAnchor::Left | TAnchor::Bottom);
}

TForm2::~TForm2() = default;

void TForm2::AssignPicture(const TThumbnailImage& image) {
  picture_ = CopyOf(image);
  Image1->setPixmap(QPixmap::fromImage(ToQImage(picture_->Bitmap())));
  // The scroll area leaves its widget's size alone, so the label must take the pixmap's size for
  // the scroll ranges to fit the picture.
  Image1->adjustSize();
}

void TForm2::Button2Click() {
  if (!picture_) return;
  const bool png = dynamic_cast<const TPngImage*>(picture_.get()) != nullptr;
  SaveDialog1.Filter = png ? kPngFilter : kJpegFilter;
  // A name typed without an extension gets the picture's own.
  SaveDialog1.DefaultExt = picture_->Extension().mid(1);
  // Each Save As starts without a name instead of offering the last one.
  SaveDialog1.FileName.clear();
  if (SaveDialog1.Execute(this)) picture_->SaveToFile(SaveDialog1.FileName);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // QDialog's own handler turns Esc into reject(), so the key is stopped before it gets there;
  // other keys pass through.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace vistrel
