// hvhost: the desktop host of the payment module.
#include <QApplication>
#include <QLocale>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"
#include "app/hv_QuitSignals.h"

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
  if (screenshots && opt.exitAfterFirstView) {
    std::fprintf(stderr, "--screenshot 与 --exit-after-first-view 不能同时使用。\n\n%s", hvhost::UsageText().toLocal8Bit().constData());
    return 2;
  }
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
  opt.interactive = !screenshots && !opt.exitAfterFirstView;
  // Before the start: a signal during the start ends it between its stages.
  hvhost::QuitOnSignals();
  opt.interrupted = hvhost::QuitRequested;
  int rc = 0;
  {
    hvhost::THostApp app(opt);
    if (!app.Start(error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      if (hvhost::QuitRequested()) return 0;
      // Only a person at the window is asked to read a box; the other modes end with the text.
      if (opt.interactive) QMessageBox::critical(nullptr, QStringLiteral("无法启动"), error);
      return 1;
    }
    if (screenshots) {
      rc = hvhost::RunScreenshots(app, opt.screenshotDir);
    } else if (opt.exitAfterFirstView) {
      rc = hvhost::RunUntilFirstView(app);
    } else {
      if (!app.ModuleError().isEmpty() && !hvhost::QuitRequested())
        QMessageBox::warning(app.Window(), QStringLiteral("缴款模块未加载"), app.ModuleError());
      if (!hvhost::QuitRequested()) rc = QApplication::exec();
    }
    app.Shutdown();
  }
  return rc;
}
