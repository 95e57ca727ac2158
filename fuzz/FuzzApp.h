// The application object of a fuzz target: QApplication on the offscreen platform for targets
// that show widgets, QCoreApplication for the others. A member of the target's state, which the
// target keeps for the whole run.
#pragma once

#include <QApplication>
#include <memory>
#include <type_traits>

template <class App>
class TFuzzApplication {
 public:
  TFuzzApplication() {
    if constexpr (std::is_same_v<App, QApplication>) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<App>(argc_, argv_);
  }

 private:
  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<App> app_;
};
