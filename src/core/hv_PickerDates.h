// Date text of the month picker: its format letters, the loose reading of typed text and the
// strict year-month-day form that reading ends in. Plain functions on QDate and QString, so that
// rules and parsers can use them without the widget.
#pragma once

#include <QDate>
#include <QString>

// The level a month picker picks (and its drop-down shows): a day, a month or a year.
enum TCalendarMode { cmDays, cmMonths, cmYears };

namespace hv {
// Formats a date with the picker's format letters: yyyy, yy, mm, m, dd, d; others verbatim.
QString FormatPickerDate(const QDate& date, const QString& fmt);
// Reads "y-m-d"; false unless the three numbers form a date after day 0 (1899-12-30).
bool ReadYmd(const QString& text, QDate& date);
// Reads typed text loosely for a level: 2024.5 in months gives "2024-5-01".
QString NormalizePickerText(const QString& text, TCalendarMode level);
}  // namespace hv
