#include "controls/hv_KitLabel.h"

#include "controls/hv_KitStyle.h"

TKitLabel::TKitLabel(const QString& caption, QWidget* parent, int pixelHeight, const QColor& color, bool bold)
    : QLabel(parent), color_(color) {
  hv::EnsureKit();
  setFont(hv::YaHei(pixelHeight, bold));
  SetTextColor(color);
  SetCaption(caption);
}

void TKitLabel::SetCaption(const QString& caption) {
  setText(caption);
  setAccessibleName(caption);
}

void TKitLabel::SetBuddyField(QWidget* field) {
  setBuddy(field);
  if (!field || !field->accessibleName().isEmpty()) return;
  QString name = text();
  while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':'))) name.chop(1);
  field->setAccessibleName(name.trimmed());
}

void TKitLabel::SetTextColor(const QColor& c) {
  color_ = c;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
}

void TKitLabel::mousePressEvent(QMouseEvent* e) {
  emit mousePressed(e);
  QLabel::mousePressEvent(e);
}

void TKitLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit doubleClicked(e);
  QLabel::mouseDoubleClickEvent(e);
}
