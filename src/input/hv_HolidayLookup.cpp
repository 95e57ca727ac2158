#include "input/hv_HolidayLookup.h"

#include <QtGlobal>
#include <iterator>
#include <map>
#include <mutex>
#include <unicode/ucal.h>

namespace {

// The lunar years the lookup answers for. ICU's Chinese calendar (astronomical, UTC+8) agrees
// day by day with the table it replaced over these years, so the range stays as it was.
constexpr int kFirstYear = 1901;
constexpr int kLastYear = 2099;
// ICU counts Chinese years from 2637 BC; the Gregorian year a lunar year starts in is this much less.
constexpr int kIcuYearOffset = 2637;

// One lunar month, keyed in the cache by its first day.
struct LunarMonth {
  qint64 firstDay = 0;  // Julian day
  int year = 0;
  int month = 0;
  bool leap = false;
  int days = 0;
};

// ICU's Chinese calendar with the months it was asked for remembered: ICU works each date out
// astronomically, which is far too slow for every cell the drop-down draws.
class TChineseCalendar {
 public:
  TChineseCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    // A fixed zone: the day of a millisecond value must not depend on the machine's zone.
    cal_ = ucal_open(u"UTC", -1, "zh@calendar=chinese", UCAL_DEFAULT, &status);
    if (U_FAILURE(status)) {
      qWarning("Chinese calendar unavailable: %s", u_errorName(status));
      if (cal_) ucal_close(cal_);
      cal_ = nullptr;
    }
  }
  ~TChineseCalendar() {
    if (cal_) ucal_close(cal_);
  }
  TChineseCalendar(const TChineseCalendar&) = delete;
  TChineseCalendar& operator=(const TChineseCalendar&) = delete;

  // The lunar month that holds a Julian day; false when ICU cannot tell.
  bool MonthOf(qint64 jd, LunarMonth& out) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = months_.upper_bound(jd);
    if (it != months_.begin() && jd < std::prev(it)->first + std::prev(it)->second.days) {
      out = std::prev(it)->second;
      return true;
    }
    LunarMonth m;
    int day = 0;
    if (!Read(jd, m, day)) return false;
    m.firstDay = jd - (day - 1);
    // Lunar months have 29 or 30 days: the 30th day from the first is still this month or not.
    LunarMonth next;
    int nextDay = 0;
    if (!Read(m.firstDay + 29, next, nextDay)) return false;
    m.days = nextDay == 30 ? 30 : 29;
    months_.emplace(m.firstDay, m);
    out = m;
    return true;
  }

 private:
  // The fields of one day, read at its noon in the calendar's zone.
  bool Read(qint64 jd, LunarMonth& m, int& day) {
    if (!cal_) return false;
    UErrorCode status = U_ZERO_ERROR;
    const qint64 unixDay = jd - 2440588;  // 2440588: the Julian day of 1970-01-01
    ucal_setMillis(cal_, (double(unixDay) * 86400.0 + 43200.0) * 1000.0, &status);
    m.year = ucal_get(cal_, UCAL_EXTENDED_YEAR, &status) - kIcuYearOffset;
    m.month = ucal_get(cal_, UCAL_MONTH, &status) + 1;
    m.leap = ucal_get(cal_, UCAL_IS_LEAP_MONTH, &status) != 0;
    day = ucal_get(cal_, UCAL_DATE, &status);
    return U_SUCCESS(status);
  }

  std::mutex mutex_;
  UCalendar* cal_ = nullptr;
  std::map<qint64, LunarMonth> months_;
};

TChineseCalendar& ChineseCalendar() {
  static TChineseCalendar calendar;
  return calendar;
}

class TBuiltinHolidays : public IHolidayLookup {
 public:
  QString LunarHoliday(const QDate& date) const override {
    hv::LunarDate l;
    if (!hv::ToLunar(date, l) || l.leap) return {};
    struct F {
      int m, d;
      const char16_t* name;
    };
    static constexpr F kFestivals[] = {{1, 1, u"春节"},    {1, 15, u"元宵节"}, {5, 5, u"端午节"},
                                       {7, 7, u"七夕节"},  {7, 15, u"中元节"}, {8, 15, u"中秋节"},
                                       {9, 9, u"重阳节"},  {12, 8, u"腊八节"}, {12, 23, u"小年"}};
    for (const F& f : kFestivals)
      if (f.m == l.month && f.d == l.day) return QString::fromUtf16(f.name);
    if (l.month == 12 && l.day == l.monthDays) return QStringLiteral("除夕");
    return {};
  }
  QString SolarHoliday(const QDate& date) const override {
    if (!date.isValid()) return {};
    struct F {
      int m, d;
      const char16_t* name;
    };
    static constexpr F kHolidays[] = {{1, 1, u"元旦"},    {2, 14, u"情人节"}, {3, 8, u"妇女节"},
                                      {3, 12, u"植树节"}, {5, 1, u"劳动节"},  {5, 4, u"青年节"},
                                      {6, 1, u"儿童节"},  {7, 1, u"建党节"},  {8, 1, u"建军节"},
                                      {9, 10, u"教师节"}, {10, 1, u"国庆节"}, {12, 25, u"圣诞节"}};
    for (const F& f : kHolidays)
      if (f.m == date.month() && f.d == date.day()) return QString::fromUtf16(f.name);
    return {};
  }
};

TBuiltinHolidays g_builtin;
IHolidayLookup* g_lookup = nullptr;

}  // namespace

IHolidayLookup* HolidayLookup() { return g_lookup ? g_lookup : &g_builtin; }

void SetHolidayLookup(IHolidayLookup* lookup) { g_lookup = lookup; }

namespace hv {

bool ToLunar(const QDate& date, LunarDate& out) {
  // Gregorian 2100 still holds the end of lunar 2099.
  if (!date.isValid() || date.year() < kFirstYear || date.year() > kLastYear + 1) return false;
  LunarMonth m;
  if (!ChineseCalendar().MonthOf(date.toJulianDay(), m)) return false;
  if (m.year < kFirstYear || m.year > kLastYear) return false;
  out.year = m.year;
  out.month = m.month;
  out.day = int(date.toJulianDay() - m.firstDay) + 1;
  out.leap = m.leap;
  out.monthDays = m.days;
  return true;
}

}  // namespace hv
