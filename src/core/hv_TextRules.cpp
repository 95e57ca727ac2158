/*
 * Formats currency amounts as plain decimal text and answers small calendar questions for the
 * payment screens. The amount functions work on the scaled integer, so no floating-point rounding
 * enters. The date rules widen their dates to whole months through MonthStart and MonthEnd or
 * compare month texts.
 */
#include "core/hv_TextRules.h"

#include <cstdlib>

namespace hv {

QString CurrencyToShortText(HvCurrency value) {
  const int64_t raw = value.raw;
  const bool negative = raw < 0;
  // Work on the magnitude as unsigned so that the smallest value does not overflow.
  const uint64_t mag = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  const uint64_t units = mag / uint64_t(HvCurrency::Scale);
  uint64_t frac = mag % uint64_t(HvCurrency::Scale);
  QString text = QString::number(units);
  if (frac != 0) {
    // The padding keeps leading zeros: a remainder of 500 becomes "0500" and then "05", where
    // unpadded it would read as "5".
    QString digits = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    text += QLatin1Char('.') + digits;
  }
  if (negative) text.prepend(QLatin1Char('-'));
  return text;
}

QString CurrencyToFixed2(HvCurrency value) {
  const int64_t raw = value.raw;
  const bool negative = raw < 0;
  const uint64_t mag = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
  const uint64_t cents = (mag + 50) / 100;  // half away from zero
  QString text = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
  // A small negative that rounds to nothing gets no sign: raw -49 gives "0.00", raw -50 gives
  // "-0.01".
  if (negative && cents != 0) text.prepend(QLatin1Char('-'));
  return text;
}

QString TrimControl(const QString& text) {
  int begin = 0;
  int end = text.size();
  while (begin < end && text.at(begin).unicode() <= 0x20) ++begin;
  while (end > begin && text.at(end - 1).unicode() <= 0x20) --end;
  return text.mid(begin, end - begin);
}

QDate MonthStart(const QDate& date) { return QDate(date.year(), date.month(), 1); }

QDate MonthEnd(const QDate& date) {
  return QDate(date.year(), date.month(), QDate(date.year(), date.month(), 1).daysInMonth());
}

QString MonthStartText(const QDate& date) { return MonthStart(date).toString(QStringLiteral("yyyy-MM-dd")); }

QString MonthEndText(const QDate& date) { return MonthEnd(date).toString(QStringLiteral("yyyy-MM-dd")); }

bool KjrqSpanWithinThreeMonths(const QDate& from, const QDate& to) {
  const QDate first = MonthStart(from);
  const QDate last = MonthEnd(to);
  // From 00:00:00.000 of the first day to 23:59:59.999 of the last day, in days.
  const double days = double(first.daysTo(last)) + 86399999.0 / 86400000.0;
  // Truncation admits spans below four average months, 121.75 days: January to April 2023 is just
  // under 120 days and passes, March to June just under 122 and fails.
  const auto months = static_cast<long long>(days / 30.4375);  // truncated toward zero
  return months <= 3;
}

bool DeferredBeyondMonth(const QString& deferredUntil, const QDate& today) {
  if (deferredUntil.isEmpty()) return false;
  const QString month = today.toString(QStringLiteral("yyyy-MM"));
  // Zero-padded year-month texts sort in calendar order, so "2022-10" lies after "2022-09"; the
  // same month is not beyond.
  return QString::compare(deferredUntil.left(7), month, Qt::CaseSensitive) > 0;
}

}  // namespace hv
