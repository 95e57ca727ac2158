// Driving the rules' modal dialogs from tests.
#pragma once

#include <QDialog>

#include "tests/common/ModalDriver.h"

namespace hvtest {

// Runs fn on the next modal dialog and closes the dialog afterwards if fn left it open (a failed
// check returns early), so that a failure never leaves a test waiting on a modal loop.
template <class F>
void Drive(F fn, int timeoutMs = 5000) {
  WhenModal(
      [fn](QWidget* w) mutable {
        fn(w);
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
      },
      timeoutMs);
}

}  // namespace hvtest
