#include "app/hv_QuitSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace hvhost {

namespace {
// The handler writes a byte; the notifier of the other end runs in whichever loop is running.
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_quitSignal = 0;
void OnQuitSignal(int sig) {
  if (g_quitSignal) {
    // Asked twice: the person means it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  g_quitSignal = sig;
  const char c = 1;
  if (g_signalPipe[0] >= 0) (void)!::write(g_signalPipe[0], &c, 1);
}
}  // namespace

bool QuitRequested() { return g_quitSignal != 0; }

void EndEverything() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->isModal()) continue;
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    else w->close();
  }
  QCoreApplication::exit(0);
}

void QuitOnSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  auto* n = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(n, &QSocketNotifier::activated, qApp, [] {
    char c;
    (void)!::read(g_signalPipe[1], &c, 1);
    EndEverything();
  });
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace hvhost
