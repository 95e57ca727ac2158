/*
 * Turns picker dates into text and typed text back into dates. NormalizePickerText reduces what
 * was typed to digits and dashes and fills in the first month or day; ReadYmd then judges that
 * result, and FormatPickerDate goes the other way. The functions share no state.
 */
#include "core/hv_PickerDates.h"

#include <QStringList>

namespace hv {

QString FormatPickerDate(const QDate& date, const QString& fmt) {
  if (!date.isValid()) return {};
  QString out;
  const qsizetype n = fmt.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = fmt[i].toLower();
    qsizetype run = 1;
    while (i + run < n && fmt[i + run].toLower() == c) ++run;
    if (c == u'y') {
      out += run >= 3 ? QString::number(date.year()).rightJustified(4, u'0')
                      : QString::number(date.year() % 100).rightJustified(2, u'0');
    } else if (c == u'm') {
      out += run >= 2 ? QString::number(date.month()).rightJustified(2, u'0') : QString::number(date.month());
    } else if (c == u'd') {
      out += run >= 2 ? QString::number(date.day()).rightJustified(2, u'0') : QString::number(date.day());
    } else {
      out += fmt.mid(i, run);
    }
    i += run;
  }
  return out;
}

bool ReadYmd(const QString& text, QDate& date) {
  const QStringList parts = text.split(u'-');
  if (parts.size() != 3) return false;
  int v[3];
  for (int i = 0; i < 3; ++i) {
    const QString& s = parts[i];
    if (s.isEmpty() || s.size() > 4) return false;
    bool ok = false;
    v[i] = s.toInt(&ok);
    if (!ok) return false;
  }
  int y = v[0];
  // The typed length decides, not the value: "49" becomes 2049 and "50" becomes 1950, while "0050"
  // stays year 50 and fails the lower bound.
  if (parts[0].size() <= 2) y += y < 50 ? 2000 : 1900;  // two-digit years
  const QDate d(y, v[1], v[2]);
  if (!d.isValid() || d <= QDate(1899, 12, 30) || y > 9999) return false;
  date = d;
  return true;
}

QString NormalizePickerText(const QString& text, TCalendarMode level) {
  const int maxDashes = level == cmDays ? 2 : level == cmMonths ? 1 : 0;
  QString out;
  int dashes = 0;
  for (QChar c : text) {
    if (c >= u'0' && c <= u'9') {
      out += c;
    } else if (dashes < maxDashes && !out.isEmpty()) {
      // Separators before the first digit or beyond the level's allowance are dropped: "2024.5.7"
      // in months becomes "2024-57-01", which ReadYmd refuses.
      out += u'-';
      ++dashes;
    }
  }
  if (level == cmMonths) out += QStringLiteral("-01");
  if (level == cmYears) out += QStringLiteral("-01-01");
  return out;
}

}  // namespace hv
