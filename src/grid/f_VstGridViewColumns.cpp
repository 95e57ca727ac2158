/*
 * Creates, owns and looks up columns. The footer list runs parallel to the columns, so one index
 * fits both, but its pointers are borrowed from them.
 */
#include "grid/f_VstGridViewColumns.h"

#include <QApplication>
#include <QPalette>

TVSTColumn::TVSTColumn() : Color(QApplication::palette().color(QPalette::Base)), FooterColumn(std::make_unique<TVSTFooterColumn>(this)) {}
TVSTColumn::~TVSTColumn() = default;

// The first call makes HasFont true, and default-style cells then use this font.
QFont& TVSTColumn::Font() {
  if (!font_) font_ = std::make_unique<QFont>(QApplication::font());
  return *font_;
}

TVSTColumn* TVSTColumns::Add() {
  items_.push_back(std::make_unique<TVSTColumn>());
  TVSTColumn* c = items_.back().get();
  c->FooterColumn->Column = c;
  footer_.push_back(c->FooterColumn.get());
  return c;
}

void TVSTColumns::Clear() {
  // Borrowed pointers go before their owners.
  footer_.clear();
  items_.clear();
}

TVSTColumn* TVSTColumns::operator[](int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return items_[static_cast<size_t>(i)].get();
}
