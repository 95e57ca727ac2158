// Column model of the grid viewer: the columns bound to record fields, each with its footer
// column, and the ordered list that owns them.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

class TVSTColumn;

enum TVSTAlignment { taLeftJustify, taRightJustify, taCenter };

// Sort kinds; 3 and above: not sortable.
constexpr uint8_t stNumber = 0;
constexpr uint8_t stText = 1;
constexpr uint8_t stCustom = 2;

// Summary kinds of a footer column.
constexpr uint8_t skNone = 0;
constexpr uint8_t skSum = 1;
constexpr uint8_t skMin = 2;
constexpr uint8_t skMax = 3;
constexpr uint8_t skCount = 4;
constexpr uint8_t skAvg = 5;

// Value types GetDefaultFormat distinguishes.
enum class TVSTValueType { Number, Currency, Date };

// Its formatting operations belong to the footer summary (hv_VstSummary.cpp).
class TVSTFooterColumn {
 public:
  explicit TVSTFooterColumn(TVSTColumn* column) : Column(column) {}
  virtual ~TVSTFooterColumn() = default;
  QString FormatStr;          // empty = default format
  TVSTColumn* Column;         // back reference
  uint8_t SummaryKind = skNone;
  TVSTAlignment Alignment = taLeftJustify;
  int MinWidth = 0;
  // Value to footer text (summary rules); raises EHvError for a value that is not a number
  // under a number format.
  virtual QString FormatValue(const QVariant& value);
  virtual QString GetDefaultFormat(TVSTValueType type);
  // The locale's currency digits: ",0." + decimals zeros, with the symbol (its "," and "."
  // quoted) placed before (0), after (1), before with a space (2) or after with a space (3).
  static QString CurrencyFormat(const QString& symbol, int decimals, int position);
  // The same from the system locale.
  static QString LocaleCurrencyFormat();
  // Number formatting with "0", "#", ".", "," placeholders, quoted literals and an optional
  // negative (and zero) section after ";".
  static QString FormatFloat(const QString& pattern, double value);
};

class TVSTColumn {
 public:
  TVSTColumn();
  ~TVSTColumn();
  bool Fixed = false;
  int Width = 120;
  QString FieldName;
  QString Caption;
  TVSTAlignment Alignment = taLeftJustify;
  QColor Color;  // system window colour by default
  std::unique_ptr<TVSTFooterColumn> FooterColumn;
  bool Visible = true;
  uint8_t SortKind = stNumber;
  uint8_t DisplayKind = 0;  // 3: "是"/"否"
  Qt::CursorShape Cursor = Qt::ArrowCursor;
  bool Editable = false;

  // Text font in style 1, created on first request.
  QFont& Font();
  bool HasFont() const { return font_ != nullptr; }

  TVSTColumn* SetCaption(const QString& s) { Caption = s; return this; }
  TVSTColumn* SetWidth(int w) { Width = w; return this; }
  TVSTColumn* SetAlignment(TVSTAlignment a) { Alignment = a; return this; }
  TVSTColumn* SetFieldName(const QString& s) { FieldName = s; return this; }
  TVSTColumn* SetFixed(bool b) { Fixed = b; return this; }

 private:
  std::unique_ptr<QFont> font_;
};

class TVSTColumns {
 public:
  TVSTColumn* Add();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  // Null when i is out of range.
  TVSTColumn* operator[](int i) const;
  TVSTColumn* Items(int i) const { return (*this)[i]; }
  const std::vector<TVSTFooterColumn*>& FooterColumns() const { return footer_; }

 private:
  std::vector<std::unique_ptr<TVSTColumn>> items_;
  std::vector<TVSTFooterColumn*> footer_;
};
