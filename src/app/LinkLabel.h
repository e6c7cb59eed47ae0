#pragma once

#include <QLabel>

namespace vistrel {

// A label drawn as a web link (blue, underlined, hand cursor) that reports clicks.
class TLinkLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace vistrel
