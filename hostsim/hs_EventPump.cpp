/*
 * Blocks the caller for the given time while still delivering events, so timers and repaints keep
 * running.
 */
#include "hostsim/hs_EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace hostsim {

void PumpEvents(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace hostsim
