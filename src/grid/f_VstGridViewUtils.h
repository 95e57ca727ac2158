// The module's standard look of any list control.
#pragma once

#include "platform/vlist/hv_VirtualList.h"

class TVstUtils {
 public:
  // h = 0: header 44 and rows 40; otherwise both h.
  static void ApplyStyle(hvvl::TVirtualList* list, int h);
};
