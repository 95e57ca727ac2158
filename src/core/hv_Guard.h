// The one exception guard: every boundary that must not let a failure escape (a module export, a
// Qt event handler, a callback of the list control) runs its work through GuardCall and decides
// itself what to do with the message.
#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "core/hv_Errors.h"

namespace hv {

// Runs fn. A failure that escapes it is handed to onFailure as its message, or as "未知错误"
// when it carries none. Answers whether fn ran to its end.
template <class F, class R>
bool GuardCall(F&& fn, R&& onFailure) {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (const std::exception& e) {
    onFailure(ExceptionMessage(e));
  } catch (...) {
    onFailure(QStringLiteral("未知错误"));
  }
  return false;
}

}  // namespace hv
