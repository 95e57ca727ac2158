#include "input/hv_HolidayLookup.h"

#include <array>
#include <cstdint>

namespace {

// One word per lunar year 1901..2099: bits 0-12 the month lengths in order of occurrence (1 = 30
// days, else 29; 13 months in a leap year), bits 13-16 the month the leap month follows (0 =
// none), bits 17 and up the new year's day as days after 1 January of that Gregorian year.
// Computed from the astronomical Chinese calendar for UTC+8.
constexpr int kFirstYear = 1901;
constexpr std::array<uint32_t, 199> kLunarYears = {
    0x0620752, 0x04c0ea5, 0x038b64a, 0x05c064b,
    0x0440a9b, 0x0309556, 0x056056a, 0x0400b59, 0x02a5752, 0x0500752, 0x03adb25, 0x0600b25,
    0x0480a4b, 0x032b4ab, 0x05802ad, 0x042056b, 0x02c6b69, 0x0520da9, 0x03efd92, 0x0640e92,
    0x04c0d25, 0x036da4d, 0x05c0a56, 0x04602b6, 0x02e95b5, 0x05606d4, 0x0400ea9, 0x02c5e92,
    0x0500e92, 0x03acd26, 0x05e052b, 0x0480a57, 0x032b2b6, 0x0580b5a, 0x04406d4, 0x02e6ec9,
    0x0520749, 0x03cf693, 0x0620a93, 0x04c052b, 0x034ca5b, 0x05a0aad, 0x046056a, 0x0309b55,
    0x0560ba4, 0x0400b49, 0x02a5a93, 0x0500a95, 0x038f52d, 0x05e0536, 0x0480aad, 0x034b5aa,
    0x0580db2, 0x0440da4, 0x02e7d49, 0x0540d4a, 0x03d0a95, 0x0600a97, 0x04c0556, 0x036cab5,
    0x05a0ad5, 0x04606d2, 0x0308ea5, 0x0560ea5, 0x040064a, 0x0286c97, 0x04e0a9b, 0x03af55a,
    0x05e056a, 0x0480b69, 0x034b752, 0x05a0b52, 0x0420b25, 0x02c964b, 0x0520a4b, 0x03d14ab,
    0x06002ad, 0x04a056d, 0x036cb69, 0x05c0da9, 0x0460d92, 0x0309d25, 0x0560d25, 0x0415a4d,
    0x0640a56, 0x04e02b6, 0x038e5b5, 0x05e06d5, 0x0480ea9, 0x034be92, 0x05a0e92, 0x0440d26,
    0x02c6a56, 0x0500a57, 0x03d14d6, 0x062035a, 0x04a06d5, 0x036aec9, 0x05c0749, 0x0460693,
    0x02e952b, 0x054052b, 0x03e0a5b, 0x02a555a, 0x04e056a, 0x038fb55, 0x0600ba4, 0x04a0b49,
    0x032ba93, 0x0580a95, 0x042052d, 0x02c8a6d, 0x0500ab5, 0x03d35aa, 0x06205d2, 0x04c0da5,
    0x036dd4a, 0x05c0e4a, 0x0460c95, 0x030952e, 0x0540556, 0x03e0ab5, 0x02a55b2, 0x05006d2,
    0x038cea5, 0x05e0f25, 0x04a064a, 0x032ac97, 0x05604ab, 0x040055b, 0x02c6ad6, 0x0520b69,
    0x03d7752, 0x0620b52, 0x04c0b25, 0x036da4b, 0x05a0a4b, 0x04404ab, 0x02ea55b, 0x05405ad,
    0x03e0b6a, 0x02a5b52, 0x0500d92, 0x03afd25, 0x05e0d25, 0x0480a55, 0x032b4ad, 0x05804b6,
    0x04005b5, 0x02c6daa, 0x0520ec9, 0x03f1e92, 0x0620e92, 0x04c0d26, 0x036ca56, 0x05a0a57,
    0x04404d6, 0x02e86d5, 0x0540755, 0x0400749, 0x0286e93, 0x04e0693, 0x038f52b, 0x05e052b,
    0x0460a5b, 0x032b55a, 0x058056a, 0x0420b65, 0x02c974a, 0x0520b49, 0x03d1a95, 0x0620a95,
    0x04a052d, 0x034caad, 0x05a0ab5, 0x04605aa, 0x02e8ba5, 0x0540da5, 0x0400d4a, 0x02a7c95,
    0x04e0c96, 0x038f94e, 0x05e0556, 0x0480ab5, 0x032b5b2, 0x05806d2, 0x0420ea5, 0x02e8e4a,
    0x050068b, 0x03b0c97, 0x06004ab, 0x04a055b, 0x034cad6, 0x05a0b6a, 0x0460752, 0x0309725,
    0x0540b45, 0x03e0a8b, 0x028549b,
};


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
  if (!date.isValid()) return false;
  int y = date.year();
  if (y < kFirstYear || y > kFirstYear + int(kLunarYears.size())) return false;
  auto newYear = [](int lunarYear) {
    const uint32_t w = kLunarYears[size_t(lunarYear - kFirstYear)];
    return QDate(lunarYear, 1, 1).addDays(int(w >> 17));
  };
  // The lunar year is the Gregorian year, or the one before while its new year is still ahead.
  if (y > kFirstYear + int(kLunarYears.size()) - 1 || date < newYear(y)) --y;
  if (y < kFirstYear) return false;
  const uint32_t w = kLunarYears[size_t(y - kFirstYear)];
  const int leapAfter = int((w >> 13) & 0xF);
  const int months = leapAfter ? 13 : 12;
  qint64 offset = newYear(y).daysTo(date);
  for (int i = 0; i < months; ++i) {
    const int len = (w >> i) & 1 ? 30 : 29;
    if (offset < len) {
      out.year = y;
      out.day = int(offset) + 1;
      out.monthDays = len;
      if (leapAfter && i == leapAfter) {
        out.month = leapAfter;
        out.leap = true;
      } else {
        out.month = (leapAfter && i > leapAfter) ? i : i + 1;
        out.leap = false;
      }
      return true;
    }
    offset -= len;
  }
  return false;  // past the end of the last covered year
}

}  // namespace hv
