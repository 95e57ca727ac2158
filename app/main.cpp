// hvhost: the desktop host of the payment module.
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"

namespace {
// Ctrl+C and a polite kill end hvhost the normal way in every state: the views are closed and
// the module is finalised and unloaded as on a normal quit. The handler only notes the signal;
// the event loop that runs (the main one or a modal box's) reads it from the pipe.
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
bool QuitRequested() { return g_quitSignal != 0; }

// Every modal box is closed and every event loop ends, nested ones included; loops started
// afterwards return at once until the main loop has ended.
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
}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  hvhost::THostOptions opt;
  QString error;
  if (!hvhost::ParseOptions(args, opt, error)) {
    std::fprintf(stderr, "%s\n\n%s", error.toLocal8Bit().constData(), hvhost::UsageText().toLocal8Bit().constData());
    return 2;
  }
  if (opt.help) {
    std::fputs(hvhost::UsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  const bool screenshots = !opt.screenshotDir.isEmpty();
  if (screenshots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("hvhost"));
  QApplication::setApplicationDisplayName(QStringLiteral("经营所得个人所得税缴款"));
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(14);
  QApplication::setFont(font);
  hvhost::InstallQtTranslations(QLocale::system());
  // Dialogs that start in the working directory start among the user's own files.
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir::setCurrent(!docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath());

  // Screenshots must not wait for a person: the substitute host answers its own boxes.
  opt.interactive = !screenshots;
  // Before the start: a signal during the start ends it between its stages.
  QuitOnSignals();
  opt.interrupted = QuitRequested;
  int rc = 0;
  {
    hvhost::THostApp app(opt);
    if (!app.Start(error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      if (QuitRequested()) return 0;
      if (!screenshots) QMessageBox::critical(nullptr, QStringLiteral("无法启动"), error);
      return 1;
    }
    if (screenshots) {
      rc = hvhost::RunScreenshots(app, opt.screenshotDir);
    } else {
      if (!app.ModuleError().isEmpty() && !QuitRequested())
        QMessageBox::warning(app.Window(), QStringLiteral("缴款模块未加载"), app.ModuleError());
      if (!QuitRequested()) rc = QApplication::exec();
    }
    app.Shutdown();
  }
  return rc;
}
