#pragma once

#include <QFlags>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

namespace vistrel {

enum class TAnchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(TAnchors, TAnchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAnchors)

// Where a control laid out at designRect in a parent of designParent goes when the parent is
// parentNow: anchored edges keep their distance to the parent's edge; a control anchored on
// both sides of an axis stretches, one anchored only on the far side moves with it.
QRect AnchoredGeometry(const QRect& designRect, const QSize& designParent, const QSize& parentNow,
                       TAnchors anchors);

// Keeps the anchored children of one parent in place while the parent is resized.
class TAnchorKeeper : public QObject {
  Q_OBJECT

 public:
  // designSize: the parent's size that the children's current geometry was laid out for.
  TAnchorKeeper(QWidget* parent, QSize designSize);

  void Anchor(QWidget* child, TAnchors anchors);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TAnchored {
    QWidget* Child;
    QRect DesignRect;
    TAnchors Anchors;
  };
  void Arrange();

  QWidget* parent_;
  QSize designSize_;
  QVector<TAnchored> children_;
};

}  // namespace vistrel
