// Holiday texts of a day for the calendar drop-down: fixed solar holidays and the main
// festivals of the Chinese lunisolar calendar.
#pragma once

#include <QDate>
#include <QString>

class IHolidayLookup {
 public:
  virtual ~IHolidayLookup() = default;
  // The lunar festival of the day ("春节", "中秋节", ...), empty when none or out of range.
  virtual QString LunarHoliday(const QDate& date) const = 0;
  // The fixed solar holiday of the day ("元旦", "国庆节", ...), empty when none.
  virtual QString SolarHoliday(const QDate& date) const = 0;
};

// The lookup the pickers use unless one is installed; never null.
IHolidayLookup* HolidayLookup();
// Installs another lookup (null restores the built-in one); the caller keeps ownership.
void SetHolidayLookup(IHolidayLookup* lookup);

namespace hv {
// Lunar date of a Gregorian day. False outside the covered lunar years (1901..2099).
struct LunarDate {
  int year = 0;    // lunar year (the Gregorian year in which it starts)
  int month = 0;   // 1..12
  int day = 0;     // 1..30
  bool leap = false;
  int monthDays = 0;  // 29 or 30: length of this lunar month
};
bool ToLunar(const QDate& date, LunarDate& out);
}  // namespace hv
