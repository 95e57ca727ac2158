// Footer summary of a grid: one text per column (sum, smallest, largest, count or average of the
// column's field over all rows), "--" under columns without a summary kind.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include "grid/f_VstGridView.h"

class TVSTDataSummary {
 public:
  explicit TVSTDataSummary(TVSTGridViewer* grid) : Grid(grid) {}
  TVSTGridViewer* Grid;
  TVSTItems* Items = nullptr;
  TVSTColumns* Columns = nullptr;
  IPropValueObject* PropValue = nullptr;

  void Bind();
  // Fills the grid's SummaryValues.
  void Compute();
  double DoSum(const QString& field);
  // The empty list averages to 0 (no division by zero).
  double DoAvg(const QString& field);
  // Start from the first item's value (null when there are no items or no value).
  QVariant DoMin(const QString& field);
  QVariant DoMax(const QString& field);
};

// The currency pattern of a locale: grouped digits with the locale's currency decimals, and its
// currency symbol (quoted where it holds "," or ".") placed where the locale writes it.
int LocaleCurrencyDecimals(const QLocale& locale);
QString LocaleCurrencyFormatOf(const QLocale& locale);
