#include "app/StatusBar.h"

#include <QLabel>

namespace vistrel {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setFixedHeight(19);
  setSizeGripEnabled(false);
  panels_[0] = new QLabel(this);
  panels_[0]->setFixedWidth(200);
  panels_[1] = new QLabel(this);
  addWidget(panels_[0]);
  addWidget(panels_[1], 1);
}

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_[panel]->setText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_[panel]->text(); }

void TStatusBar::Update() { repaint(); }

}  // namespace vistrel
