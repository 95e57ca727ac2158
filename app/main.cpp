// hvhost: the desktop host of the payment module.
#include <QApplication>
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
// Ctrl+C and a polite kill end the event loop, so that the views are closed and the module is
// finalised and unloaded as on a normal quit.
int g_signalPipe[2] = {-1, -1};
void OnQuitSignal(int) {
  const char c = 1;
  if (g_signalPipe[0] >= 0) (void)!::write(g_signalPipe[0], &c, 1);
}
void QuitOnSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
  auto* n = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(n, &QSocketNotifier::activated, qApp, [] {
    char c;
    (void)!::read(g_signalPipe[1], &c, 1);
    QApplication::quit();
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
  // Dialogs that start in the working directory start among the user's own files.
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QDir::setCurrent(!docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath());

  // Screenshots must not wait for a person: the substitute host answers its own boxes.
  opt.interactive = !screenshots;
  // Before the start: a signal that comes early is read once the event loop runs.
  if (!screenshots) QuitOnSignals();
  int rc = 0;
  {
    hvhost::THostApp app(opt);
    if (!app.Start(error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      if (!screenshots) QMessageBox::critical(nullptr, QStringLiteral("无法启动"), error);
      return 1;
    }
    if (screenshots) {
      rc = hvhost::RunScreenshots(app, opt.screenshotDir);
    } else {
      if (!app.ModuleError().isEmpty()) QMessageBox::warning(app.Window(), QStringLiteral("缴款模块未加载"), app.ModuleError());
      rc = QApplication::exec();
    }
    app.Shutdown();
  }
  return rc;
}
