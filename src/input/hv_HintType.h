// Error mark shared by the input helpers (month picker, search box): a kind and a text.
#pragma once

#include <QColor>

enum THintType { htNull, htErr };

// Where the arrow of the message hint points; fhDefault lets the bubble choose.
enum TFixHint { fhDefault, fhTop, fhBottom };

namespace hv {
// Outline colour of a control that carries an error mark.
inline QColor ErrorColor() { return QColor(0xFC, 0x55, 0x41); }
}  // namespace hv
