// The month picker's calendar drop-down.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "input/hv_MonthPickerCalendarInfo.h"

class QPainter;
class TCustomMonthPicker;

// The calendar drop-down: header with arrows and captions, weekday strip, cell grid.
class TMonthPickerCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit TMonthPickerCalendar(TCustomMonthPicker* picker);
  TCalendarInfo* Info() const { return info_; }
  // The picker is being destroyed: nothing of it may be reached any more.
  void DetachPicker() { picker_ = nullptr; }

  // Geometry of the parts, in client coordinates (for painting, hit tests and tests).
  QRect PrevYearRect() const;
  QRect PrevMonthRect() const;
  QRect NextMonthRect() const;
  QRect NextYearRect() const;
  QRect YearCaptionRect() const;
  QRect MonthCaptionRect() const;
  QRect WeekRect() const;
  QRect GridRect() const;
  QRect CellRect(int index) const;
  int CellAt(const QPoint& p) const;

  // The actions behind the header and the cells.
  void PrevMonth();
  void NextMonth();
  void PrevYear();
  void NextYear();
  void ShowMonths();
  void ShowYears();
  void ClickCell(int index);
  void ApplyLayout();

  static constexpr int kWidth = 317;
  static constexpr int kDayHeight = 271;
  static constexpr int kHeaderHeight = 50;
  static constexpr int kWeekHeight = 30;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void DrawCell(QPainter& p, int index, const QFont& cellFont);
  void DrawArrow(QPainter& p, const QRect& r, bool left, bool doubled, bool hot);
  void SetHover(int index);
  TCustomMonthPicker* picker_;
  TCalendarInfo* info_;
  int hoverCell_ = -1;
  QPoint mouse_{-1, -1};
  bool chosen_ = false;  // hiding after a choice, not after losing the focus
};
