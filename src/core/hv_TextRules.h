// Small text and date rules shared by the payment views and the payment-order dialog.
#pragma once

#include <QDate>
#include <QString>

#include "host/hv_Base.h"

namespace hv {

// Shortest decimal text of an amount: no grouping, no trailing zeros, "." as point
// (1234.5, 100, 0, -0.25).
QString CurrencyToShortText(HvCurrency value);
// Two decimals, no grouping, rounded half away from zero (12.50, 0.00).
QString CurrencyToFixed2(HvCurrency value);
// Removes leading and trailing blanks and control characters (everything up to U+0020).
QString TrimControl(const QString& text);
// True when the invoice-month range from the first day of `from`'s month to the last instant of
// `to`'s month spans at most three average months (30.4375 days each, truncated).
bool KjrqSpanWithinThreeMonths(const QDate& from, const QDate& to);
// True when the deferral date's first seven characters ("YYYY-MM") lie after the given month.
bool DeferredBeyondMonth(const QString& deferredUntil, const QDate& today);

// First and last day of the date's month (invalid for an invalid date).
QDate MonthStart(const QDate& date);
QDate MonthEnd(const QDate& date);
// The same days as the host's "yyyy-MM-dd" texts of a query range.
QString MonthStartText(const QDate& date);
QString MonthEndText(const QDate& date);

// Line break used when host texts are joined: LF followed by CR.
inline QString LfCr() { return QStringLiteral("\n\r"); }

}  // namespace hv
