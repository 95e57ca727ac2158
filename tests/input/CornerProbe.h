// Pixel checks of rounded corners for the input controls' tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <cstdlib>

namespace hvtest {

// How much of a line colour a pixel shows over a white ground: 0 none, 1 fully, measured on the
// channel where the line differs most from white.
inline double LineCoverage(const QImage& img, QPoint at, const QColor& line) {
  const QColor c = img.pixelColor(at);
  const int dr = 255 - line.red(), dg = 255 - line.green(), db = 255 - line.blue();
  const int d = std::max({dr, dg, db});
  if (d == 0) return 0;
  const int seen = d == dr ? 255 - c.red() : d == dg ? 255 - c.green() : 255 - c.blue();
  return std::clamp(seen / double(d), 0.0, 1.0);
}

}  // namespace hvtest
