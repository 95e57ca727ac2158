#include "grid/hv_VstSummary.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

#include "core/hv_Errors.h"
#include "core/hv_Text.h"
#include "entry/hv_ServiceAccess.h"
#include "host/f_MRV_SCJY_TaxPayItemIntf.h"

namespace {

bool IsDate(const QVariant& v) {
  int id = v.metaType().id();
  return id == QMetaType::QDate || id == QMetaType::QDateTime;
}

bool IsCurrency(const QVariant& v) { return v.metaType() == QMetaType::fromType<HvCurrency>(); }

// A value as a number the way variant arithmetic reads it: numbers as they are, texts parsed.
double ToNumber(const QVariant& v) {
  if (IsCurrency(v)) return v.value<HvCurrency>().ToDouble();
  switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::ULong:
      return v.toDouble();
    default: break;
  }
  QString t = v.toString().trimmed();
  bool ok = false;
  double d = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(d)) throw EHvError(QStringLiteral("'%1' is not a valid number").arg(v.toString()));
  return d;
}

QString DateText(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  QDateTime dt = v.toDateTime();
  if (dt.date() == QDate(1899, 12, 30) || !dt.date().isValid()) return dt.time().toString(QStringLiteral("hh:mm:ss"));
  if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
  return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Splits a pattern at ";" outside quotes.
QStringList Sections(const QString& pattern) {
  QStringList out;
  QString cur;
  QChar quote;
  for (QChar ch : pattern) {
    if (!quote.isNull()) {
      if (ch == quote) quote = QChar();
      cur += ch;
    } else if (ch == u'\'' || ch == u'"') {
      quote = ch;
      cur += ch;
    } else if (ch == u';') {
      out << cur;
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out << cur;
  return out;
}

QString FormatSection(const QString& section, double value) {
  // Literal text before and after the digit placeholders; quotes removed.
  QString prefix, suffix;
  int intZeros = 0, decZeros = 0, decHashes = 0;
  bool thousands = false, seenDot = false, seenDigit = false;
  QChar quote;
  for (QChar ch : section) {
    if (!quote.isNull()) {
      if (ch == quote) { quote = QChar(); continue; }
      (seenDigit ? suffix : prefix) += ch;
      continue;
    }
    if (ch == u'\'' || ch == u'"') { quote = ch; continue; }
    if (ch == u'0' || ch == u'#') {
      if (!suffix.isEmpty()) { prefix += suffix; suffix.clear(); }
      seenDigit = true;
      if (seenDot) (ch == u'0' ? decZeros : decHashes)++;
      else if (ch == u'0') intZeros++;
      continue;
    }
    if (ch == u'.' && !seenDot) {
      seenDot = true;
      seenDigit = true;
      continue;
    }
    if (ch == u',') { thousands = true; seenDigit = true; continue; }
    (seenDigit ? suffix : prefix) += ch;
  }
  if (!seenDigit) return prefix + suffix;
  int decimals = decZeros + decHashes;
  QString digits = QString::number(value, 'f', decimals);
  QString intPart = digits, decPart;
  int dot = digits.indexOf(u'.');
  if (dot >= 0) {
    intPart = digits.left(dot);
    decPart = digits.mid(dot + 1);
  }
  while (decPart.size() > decZeros && decPart.endsWith(u'0')) decPart.chop(1);
  if (intPart == QLatin1String("0") && intZeros == 0) intPart.clear();
  while (intPart.size() < intZeros) intPart.prepend(u'0');
  if (thousands && intPart.size() > 3) {
    QString grouped;
    int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      grouped += intPart.at(i);
      int left = n - i - 1;
      if (left > 0 && left % 3 == 0) grouped += u',';
    }
    intPart = grouped;
  }
  QString number = intPart;
  if (!decPart.isEmpty()) number += u'.' + decPart;
  if (number.isEmpty()) number = QStringLiteral("0");
  return prefix + number + suffix;
}

}  // namespace

// ----------------------------------------------------------------------------- footer column

QString TVSTFooterColumn::FormatFloat(const QString& pattern, double value) {
  QStringList sec = Sections(pattern);
  if (value < 0 && sec.size() >= 2 && !sec.at(1).isEmpty()) return FormatSection(sec.at(1), -value);
  if (value == 0 && sec.size() >= 3 && !sec.at(2).isEmpty()) return FormatSection(sec.at(2), 0);
  QString s = FormatSection(sec.at(0), std::fabs(value));
  // A single section writes the minus sign in front, unless the value rounds to zero.
  if (value < 0) {
    bool allZero = true;
    for (QChar ch : s)
      if (ch.isDigit() && ch != u'0') allZero = false;
    if (!allZero) s.prepend(u'-');
  }
  return s;
}

QString TVSTFooterColumn::CurrencyFormat(const QString& symbol, int decimals, int position) {
  QString digits = QStringLiteral(",0.") + QString(std::max(0, decimals), u'0');
  if (decimals <= 0) digits = QStringLiteral(",0");
  if (symbol.isEmpty()) return digits;
  QString quoted;
  for (QChar ch : symbol) {
    if (ch == u',' || ch == u'.') quoted += u'\'' + QString(ch) + u'\'';
    else quoted += ch;
  }
  switch (position) {
    case 1: return digits + quoted;
    case 2: return quoted + u' ' + digits;
    case 3: return digits + u' ' + quoted;
    default: return quoted + digits;
  }
}

int LocaleCurrencyDecimals(const QLocale& loc) {
  // Qt writes a currency amount with the currency's own number of decimals: count them in a sample.
  const QString sample = loc.toCurrencyString(1.0);
  const QString one = loc.toString(1);
  const qsizetype at = sample.indexOf(one);
  if (at < 0) return 2;
  qsizetype i = at + one.size();
  const QString point = loc.decimalPoint();
  if (!sample.mid(i).startsWith(point)) return 0;
  i += point.size();
  int decimals = 0;
  while (i < sample.size() && sample.at(i).isDigit()) {
    ++decimals;
    ++i;
  }
  return decimals;
}

QString LocaleCurrencyFormatOf(const QLocale& loc) {
  QString symbol = loc.currencySymbol(QLocale::CurrencySymbol);
  // Where the locale writes its symbol, read from a sample.
  QString sample = loc.toCurrencyString(1.0);
  int position = 0;
  if (!symbol.isEmpty()) {
    int at = sample.indexOf(symbol);
    bool before = at >= 0 && at < sample.indexOf(loc.toString(1));
    bool spaced = before ? (at + symbol.size() < sample.size() && sample.at(at + symbol.size()).isSpace())
                         : (at > 0 && sample.at(at - 1).isSpace());
    position = before ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
  }
  return TVSTFooterColumn::CurrencyFormat(symbol, LocaleCurrencyDecimals(loc), position);
}

QString TVSTFooterColumn::LocaleCurrencyFormat() { return LocaleCurrencyFormatOf(QLocale::system()); }

QString TVSTFooterColumn::GetDefaultFormat(TVSTValueType type) {
  if (SummaryKind == skNone) return {};
  QString cur = type == TVSTValueType::Currency ? LocaleCurrencyFormat() : QString();
  auto currency = [&](const QString& prefix) { return prefix + cur + u';' + prefix + u'-' + cur; };
  switch (SummaryKind) {
    case skSum:
      return type == TVSTValueType::Number ? QStringLiteral("0.00;-0.00") : type == TVSTValueType::Currency ? currency(QString()) : QString();
    case skMin:
      return type == TVSTValueType::Number ? QStringLiteral("MIN=0.00;MIN=-0.00") : type == TVSTValueType::Currency ? currency(QStringLiteral("MIN=")) : QStringLiteral("MIN=");
    case skMax:
      return type == TVSTValueType::Number ? QStringLiteral("MAX=0.00;MAX=-0.00") : type == TVSTValueType::Currency ? currency(QStringLiteral("MAX=")) : QStringLiteral("MAX=");
    case skCount:
      return QStringLiteral("0");
    case skAvg:
      return type == TVSTValueType::Number ? QStringLiteral("AVG=0.00;AVG=-0.00") : type == TVSTValueType::Currency ? currency(QStringLiteral("AVG=")) : QStringLiteral("AVG=");
    default:
      return {};
  }
}

QString TVSTFooterColumn::FormatValue(const QVariant& value) {
  if (value.isNull() || !value.isValid()) return {};
  if (SummaryKind == skNone) return value.toString();
  TVSTValueType type = IsDate(value) ? TVSTValueType::Date : IsCurrency(value) ? TVSTValueType::Currency : TVSTValueType::Number;
  QString fmt = FormatStr.isEmpty() ? GetDefaultFormat(type) : FormatStr;
  if (type != TVSTValueType::Date || SummaryKind == skCount) {
    double d = type == TVSTValueType::Date ? static_cast<double>(QDate(1899, 12, 30).daysTo(value.toDate())) : ToNumber(value);
    return FormatFloat(fmt, d);
  }
  return fmt + DateText(value);
}

// ----------------------------------------------------------------------------- summary

void TVSTDataSummary::Bind() {
  Items = &Grid->Items;
  Columns = Grid->Columns.get();
  PropValue = Grid->PropValue.get();
}

void TVSTDataSummary::Compute() {
  Bind();
  TVSTDataSummaryValues& out = Grid->SummaryValues;
  out.assign(static_cast<size_t>(Columns->Count()), QVariant(QStringLiteral("--")));
  for (int i = 0; i < Columns->Count(); ++i) {
    TVSTColumn* col = (*Columns)[i];
    TVSTFooterColumn* fc = col->FooterColumn.get();
    if (fc->SummaryKind == skNone) continue;
    if (Grid->Events->OnSummary) {
      QVariant v;
      bool handled = false;
      Grid->Events->OnSummary(fc, v, handled);
      if (handled) {
        out[static_cast<size_t>(i)] = fc->FormatValue(v);
        continue;
      }
    }
    const QString& f = col->FieldName;
    switch (fc->SummaryKind) {
      case skSum: out[static_cast<size_t>(i)] = fc->FormatValue(DoSum(f)); break;
      case skCount: out[static_cast<size_t>(i)] = fc->FormatValue(static_cast<int>(Items->size())); break;
      case skAvg: out[static_cast<size_t>(i)] = fc->FormatValue(DoAvg(f)); break;
      case skMin: out[static_cast<size_t>(i)] = fc->FormatValue(DoMin(f)); break;
      case skMax: out[static_cast<size_t>(i)] = fc->FormatValue(DoMax(f)); break;
      default: break;
    }
  }
}

double TVSTDataSummary::DoSum(const QString& field) {
  double total = 0;
  // A record that cannot be read is left out of the sum and logged.
  const QString tag = QStringLiteral("[TVSTDataSummary.DoSum]字段[") + field + u']';
  for (IInterface* item : *Items) {
    LogFailures(tag, [&] {
      QVariant a = PropValue ? PropValue->GetValue(item, field) : QVariant();
      if (!a.isNull() && a.isValid()) {
        total += ToNumber(a);
      } else {
        HvPtr<IBusinessObject> bo = HvQuery<IBusinessObject>(item);
        if (!bo) throw EHvError(QStringLiteral("记录没有字段文本"));
        total += ToNumber(hv::FromWide(bo->GetFieldText(hv::ToWide(field))));
      }
    });
  }
  return total;
}

double TVSTDataSummary::DoAvg(const QString& field) {
  if (Items->empty()) return 0;
  return DoSum(field) / static_cast<double>(Items->size());
}

namespace {
int CompareValues(const QVariant& a, const QVariant& b) {
  if (IsDate(a) && IsDate(b)) {
    QDateTime x = a.toDateTime(), y = b.toDateTime();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  double x = ToNumber(a), y = ToNumber(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

QVariant TVSTDataSummary::DoMin(const QString& field) {
  QVariant best;
  for (IInterface* item : *Items) {
    QVariant v = PropValue ? PropValue->GetValue(item, field) : QVariant();
    if (v.isNull() || !v.isValid()) continue;
    if (best.isNull() || CompareValues(v, best) < 0) best = v;
  }
  return best;
}

QVariant TVSTDataSummary::DoMax(const QString& field) {
  QVariant best;
  for (IInterface* item : *Items) {
    QVariant v = PropValue ? PropValue->GetValue(item, field) : QVariant();
    if (v.isNull() || !v.isValid()) continue;
    if (best.isNull() || CompareValues(v, best) > 0) best = v;
  }
  return best;
}
