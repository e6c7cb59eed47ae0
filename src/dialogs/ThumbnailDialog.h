#pragma once

#include <QDialog>
#include <memory>

#include "dialogs/FileDialogs.h"
#include "imaging/ThumbnailImage.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace vistrel {

// The preview of a grabbed thumbnail at its own size, with Save As in its own format.
class TForm2 final : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // Shows a copy of image, which keeps its format and JPEG quality for Save As.
  void AssignPicture(const TThumbnailImage& image);
  const TThumbnailImage* Picture() const { return picture_.get(); }

  void Button2Click();

  QScrollArea* ScrollBox1;
  QLabel* Image1;
  QPushButton* Button1;
  QPushButton* Button2;
  TSaveDialog SaveDialog1;

 protected:
  // The dialog has no cancel button: Esc leaves it open.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<TThumbnailImage> picture_;
};

}  // namespace vistrel
