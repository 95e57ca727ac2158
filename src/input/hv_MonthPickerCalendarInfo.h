// Calendar state of the month picker's drop-down: the date, the view level, the captions, the
// colours and the cells of the grid shown now.
#pragma once

#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QVector>

#include "core/hv_PickerDates.h"

// One cell of the drop-down's grid, handed to OnDrawDateCaption.
struct TCalendarData {
  QString Caption;  // at most 20 characters
  QDate Date;
  bool IsSelected = false;
  bool IsHovered = false;
  bool IsSelectable = false;  // inside the shown month; always true for months and years
  bool IsToday = false;
  bool IsWeekend = false;
  bool HasLunarHoliday = false;
  bool HasHoliday = false;
  bool Handled = false;  // set by a drawing callback that drew the cell itself
  int FontSize = 9;
  QColor TextColor;
  bool IsEmpty = false;  // the two unused cells of the year view
};

// Calendar state of the drop-down. Assign copies the settings (not the change callbacks).
class TCalendarInfo : public QObject {
  Q_OBJECT
 public:
  explicit TCalendarInfo(QObject* parent = nullptr);
  void Assign(const TCalendarInfo& other);

  QDate Date() const { return date_; }
  // Moves the date as the current view level allows (days: day; months: first of the month;
  // years: first of the year); an equal date changes nothing. Null means no date.
  void SetDate(const QDate& date);
  // Sets the date unchanged (the picker's own writes: a typed date, clearing).
  void SetDateExact(const QDate& date);

  QString MonthFmt() const { return monthFmt_; }
  void SetMonthFmt(const QString& fmt);
  QString YearFmt() const { return yearFmt_; }
  void SetYearFmt(const QString& fmt);
  TCalendarMode CalendarMode() const { return mode_; }
  void SetCalendarMode(TCalendarMode mode);
  // What the drop-down shows now.
  TCalendarMode ViewLevel() const { return level_; }
  void SetViewLevel(TCalendarMode level);

  int Columns() const { return level_ == cmDays ? 7 : 4; }
  int Rows() const { return level_ == cmDays ? 6 : 3; }
  const QVector<TCalendarData>& Cells() const { return cells_; }
  QVector<TCalendarData>& Cells() { return cells_; }
  void RebuildCells();

  QColor BackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor MonthBackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor WeekBackColor = QColor(0xF5, 0xF5, 0xF5);
  QColor SelectBackColor = QColor(0x42, 0x85, 0xFA);
  QColor SelectTextColor = QColor(0xFF, 0xFF, 0xFF);
  QColor HoverBackColor = QColor(0xB4, 0xD4, 0xFA);
  QColor HoverTextColor = QColor(0xFF, 0xFF, 0xFF);
  QColor TodayTextColor = QColor(0x42, 0x85, 0xFA);
  QColor TodayBackColor = QColor(0xFF, 0xFF, 0xFF);
  QColor MonthTextColor = QColor(0x35, 0x35, 0x35);
  QColor InViewTextColor = QColor(0x37, 0x37, 0x37);
  QColor OutViewTextColor = QColor(0xCC, 0xCC, 0xCC);
  QColor WeekTextColor = QColor(0x72, 0x72, 0x72);
  QColor WeekendTextColor = QColor(0x72, 0x72, 0x72);

  // Header captions of the current level.
  QString MonthCaption() const;
  QString YearCaption() const;

 signals:
  void OnChange();
  void OnCalendarModeChange();

 private:
  QDate date_;
  QString monthFmt_ = QStringLiteral("m月");
  QString yearFmt_ = QStringLiteral("yyyy年  ");
  TCalendarMode mode_ = cmDays;
  TCalendarMode level_ = cmDays;
  QVector<TCalendarData> cells_;
};
