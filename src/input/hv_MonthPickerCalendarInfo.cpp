#include "input/hv_MonthPickerCalendarInfo.h"

#include <algorithm>

#include "input/hv_HolidayLookup.h"

namespace {
// The day of a month, or its last day when the month is shorter.
QDate ClampedDate(int y, int m, int d) {
  const QDate first(y, m, 1);
  if (!first.isValid()) return {};
  return QDate(y, m, std::min(d, first.daysInMonth()));
}
}  // namespace

TCalendarInfo::TCalendarInfo(QObject* parent) : QObject(parent), date_(QDate::currentDate()) { RebuildCells(); }

void TCalendarInfo::Assign(const TCalendarInfo& o) {
  if (&o == this) return;
  date_ = o.date_;
  monthFmt_ = o.monthFmt_;
  yearFmt_ = o.yearFmt_;
  mode_ = o.mode_;
  level_ = o.level_;
  BackColor = o.BackColor;
  MonthBackColor = o.MonthBackColor;
  WeekBackColor = o.WeekBackColor;
  SelectBackColor = o.SelectBackColor;
  SelectTextColor = o.SelectTextColor;
  HoverBackColor = o.HoverBackColor;
  HoverTextColor = o.HoverTextColor;
  TodayTextColor = o.TodayTextColor;
  TodayBackColor = o.TodayBackColor;
  MonthTextColor = o.MonthTextColor;
  InViewTextColor = o.InViewTextColor;
  OutViewTextColor = o.OutViewTextColor;
  WeekTextColor = o.WeekTextColor;
  WeekendTextColor = o.WeekendTextColor;
  RebuildCells();
  emit OnChange();
}

void TCalendarInfo::SetDate(const QDate& date) {
  if (!date.isValid()) {
    SetDateExact(QDate());
    return;
  }
  QDate next = date_;
  switch (level_) {
    case cmDays:
      if (date != date_) next = date;
      break;
    case cmMonths:
      if (!date_.isValid() || date.year() != date_.year() || date.month() != date_.month())
        next = QDate(date.year(), date.month(), 1);
      break;
    case cmYears:
      if (!date_.isValid() || date.year() != date_.year()) next = QDate(date.year(), 1, 1);
      break;
  }
  SetDateExact(next);
}

void TCalendarInfo::SetDateExact(const QDate& date) {
  const QDate d = date.isValid() ? date : QDate();
  if (d == date_) return;
  date_ = d;
  RebuildCells();
  emit OnChange();
}

void TCalendarInfo::SetMonthFmt(const QString& fmt) {
  monthFmt_ = fmt;
  emit OnChange();
}

void TCalendarInfo::SetYearFmt(const QString& fmt) {
  yearFmt_ = fmt;
  emit OnChange();
}

void TCalendarInfo::SetCalendarMode(TCalendarMode mode) {
  if (mode_ == mode && level_ == mode) return;
  mode_ = mode;
  level_ = mode;
  RebuildCells();
  emit OnCalendarModeChange();
  emit OnChange();
}

void TCalendarInfo::SetViewLevel(TCalendarMode level) {
  if (level_ == level) return;
  level_ = level;
  RebuildCells();
  emit OnChange();
}

QString TCalendarInfo::MonthCaption() const {
  return hv::FormatPickerDate(date_.isValid() ? date_ : QDate::currentDate(), monthFmt_);
}

QString TCalendarInfo::YearCaption() const {
  const QDate base = date_.isValid() ? date_ : QDate::currentDate();
  if (level_ != cmYears) return hv::FormatPickerDate(base, yearFmt_);
  const int y0 = base.year() - base.year() % 10;
  return hv::FormatPickerDate(QDate(y0, 1, 1), yearFmt_) + QStringLiteral("－") +
         hv::FormatPickerDate(QDate(y0 + 9, 1, 1), yearFmt_);
}

void TCalendarInfo::RebuildCells() {
  const QDate today = QDate::currentDate();
  const QDate base = date_.isValid() ? date_ : today;
  cells_.clear();
  IHolidayLookup* holidays = HolidayLookup();
  if (level_ == cmDays) {
    const QDate first(base.year(), base.month(), 1);
    int back = first.dayOfWeek() % 7;  // days since Sunday
    if (back == 0) back = 7;           // a month starting on Sunday shows the week before
    const QDate start = first.addDays(-back);
    cells_.reserve(42);
    for (int i = 0; i < 42; ++i) {
      TCalendarData c;
      c.Date = start.addDays(i);
      c.Caption = QString::number(c.Date.day());
      c.IsSelected = date_.isValid() && c.Date == date_;
      c.IsWeekend = c.Date.dayOfWeek() >= 6;
      c.IsSelectable = c.Date.month() == base.month() && c.Date.year() == base.year();
      c.TextColor = c.IsSelectable ? InViewTextColor : OutViewTextColor;
      c.IsToday = c.Date == today;
      c.HasLunarHoliday = !holidays->LunarHoliday(c.Date).isEmpty();
      c.HasHoliday = !holidays->SolarHoliday(c.Date).isEmpty();
      cells_.push_back(c);
    }
  } else if (level_ == cmMonths) {
    cells_.reserve(12);
    for (int m = 1; m <= 12; ++m) {
      TCalendarData c;
      c.Date = ClampedDate(base.year(), m, base.day());
      c.Caption = QString::number(m) + QStringLiteral("月");
      c.IsSelected = date_.isValid() && date_.year() == base.year() && date_.month() == m;
      c.IsToday = today.year() == base.year() && today.month() == m;
      c.IsSelectable = true;
      c.TextColor = InViewTextColor;
      cells_.push_back(c);
    }
  } else {
    const int y0 = base.year() - base.year() % 10;
    cells_.reserve(12);
    for (int i = 0; i < 12; ++i) {
      TCalendarData c;
      if (i < 10) {
        const int y = y0 + i;
        c.Date = ClampedDate(y, base.month(), base.day());
        c.Caption = QString::number(y);
        c.IsSelected = date_.isValid() && date_.year() == y;
        c.IsToday = today.year() == y;
        c.IsSelectable = c.Date.isValid();
      } else {
        c.IsEmpty = true;
      }
      c.TextColor = InViewTextColor;
      cells_.push_back(c);
    }
  }
}
