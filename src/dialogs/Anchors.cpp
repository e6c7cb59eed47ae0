/*
 * Moves and stretches child widgets when their parent changes size. Anchor records a child's
 * rectangle, the event filter reacts to the parent's resize by calling Arrange, and Arrange sends
 * each record through AnchoredGeometry, which treats the two axes alike. Results start from the
 * recorded rectangle, not the current one, so clamping does not build up.
 */
#include "dialogs/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace vistrel {

namespace {

struct TSpan {
  int Start;
  int Length;
};

TSpan AnchoredSpan(int start, int length, int designExtent, int extentNow, bool nearEdge,
                   bool farEdge) {
  // With an extent going from 100 to 130, a span at 10 of length 50 becomes 10/80 on both edges
  // and 40/50 on the far edge alone.
  const int growth = extentNow - designExtent;
  if (nearEdge && farEdge) return {start, length + growth};
  if (farEdge) return {start + growth, length};
  return {start, length};
}

}  // namespace

QRect AnchoredGeometry(const QRect& designRect, const QSize& designParent, const QSize& parentNow,
                       TAnchors anchors) {
  const TSpan x =
      AnchoredSpan(designRect.x(), designRect.width(), designParent.width(), parentNow.width(),
                   anchors.testFlag(TAnchor::Left), anchors.testFlag(TAnchor::Right));
  const TSpan y =
      AnchoredSpan(designRect.y(), designRect.height(), designParent.height(), parentNow.height(),
                   anchors.testFlag(TAnchor::Top), anchors.testFlag(TAnchor::Bottom));
  return QRect(x.Start, y.Start, qMax(0, x.Length), qMax(0, y.Length));
}

TAnchorKeeper::TAnchorKeeper(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), designSize_(designSize) {
  parent->installEventFilter(this);
}

void TAnchorKeeper::Anchor(QWidget* child, TAnchors anchors) {
  // The geometry is read now, so child must already be laid out for designSize_.
  children_.append({child, child->geometry(), anchors});
}

bool TAnchorKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Resize) Arrange();
  // False lets the parent handle the resize too.
  return false;
}

void TAnchorKeeper::Arrange() {
  for (const TAnchored& anchored : children_) {
    anchored.Child->setGeometry(
        AnchoredGeometry(anchored.DesignRect, designSize_, parent_->size(), anchored.Anchors));
  }
}

}  // namespace vistrel
