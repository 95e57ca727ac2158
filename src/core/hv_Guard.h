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
// when it carries none. Answers whether fn ran to its end. Nothing escapes, not even a failure
// of onFailure itself (reporting can run out of memory too).
template <class F, class R>
bool GuardCall(F&& fn, R&& onFailure) noexcept {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (const std::exception& e) {
    try {
      onFailure(ExceptionMessage(e));
    } catch (...) {
    }
  } catch (...) {
    try {
      onFailure(QStringLiteral("未知错误"));
    } catch (...) {
    }
  }
  return false;
}

// The failure handler of a boundary where a failure has no one to tell: the work is left undone.
inline constexpr auto IgnoreFailure = [](const QString&) {};

}  // namespace hv
