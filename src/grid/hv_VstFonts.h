// The grid's "微软雅黑" text fonts, by point size (the style fonts) or pixel height (the
// standard list look).
#pragma once

#include <QFont>

#include "controls/hv_ControlKit.h"

namespace hv {

inline QFont YaHeiPt(int pt) {
  EnsureFonts();
  QFont f = YaHei(14);
  f.setPointSize(pt);
  return f;
}

inline QFont YaHeiPx(int px) {
  EnsureFonts();
  return YaHei(px);
}

}  // namespace hv
