#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

// Panel with sharp corners, a background colour and a border per side (width 0 = none). Emits the
// mouse press and double-click so that a panel can act as a title bar.
class TKitPanel : public QWidget {
  Q_OBJECT
 public:
  enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };
  explicit TKitPanel(QWidget* parent = nullptr, const QColor& background = Qt::white);
  void SetBackground(const QColor& c);
  QColor Background() const { return background_; }
  // Sets the given sides (a Side mask) to the width and colour; other sides keep theirs.
  void SetBorder(int sides, const QColor& c, int width = 1);
  int BorderWidth(Side side) const;
  QColor BorderColor(Side side) const;
  // A picture drawn stretched over the panel (under the borders), or none.
  void SetBackgroundPicture(const QPixmap& picture);

 signals:
  void mousePressed(QMouseEvent* e);
  void doubleClicked(QMouseEvent* e);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  int SideIndex(Side s) const;
  QColor background_;
  QPixmap picture_;
  int widths_[4] = {0, 0, 0, 0};
  QColor colors_[4];
};
