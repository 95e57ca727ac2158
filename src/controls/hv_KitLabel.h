#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "controls/hv_KitStyle.h"

// Label in the module's font and colour; emits the mouse press and double-click (labels that act
// as a dialog's title bar).
class TKitLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TKitLabel(const QString& caption = QString(), QWidget* parent = nullptr, int pixelHeight = 14,
                     const QColor& color = hv::color::Text, bool bold = false);
  void SetCaption(const QString& caption);
  void SetTextColor(const QColor& c);
  QColor TextColor() const { return color_; }
  // The field this label names: it becomes the label's buddy and, unless it has one, takes the
  // caption (without a trailing colon) as its accessible name.
  void SetBuddyField(QWidget* field);

 signals:
  void mousePressed(QMouseEvent* e);
  void doubleClicked(QMouseEvent* e);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QColor color_;
};
