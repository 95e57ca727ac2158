#pragma once

#include <QColor>
#include <QWidget>

// A plain panel with per-side borders (the frame's own layout pieces).
class TVSTPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TVSTPanel(QWidget* parent = nullptr);
  void SetBorders(bool left, bool top, bool right, bool bottom, QColor color);
  void SetBackground(QColor c);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool l_ = false, t_ = false, r_ = false, b_ = false;
  QColor borderColor_ = QColor(0xE0, 0xE0, 0xE0);
  QColor background_;
};
