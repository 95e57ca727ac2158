// A window with one grid of three rows for an AT-SPI reader to find: the process stays up for
// at most the number of seconds given (default 30) and ends when its standard input closes.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "GridFixture.h"
#include "controls/hv_ControlKit.h"
#include "grid/f_VstGridView.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  hv::EnsureFonts();
  QWidget window;
  window.setWindowTitle(QStringLiteral("grid"));
  window.resize(600, 300);
  TVSTGridViewer grid(&window);
  grid.SetCheckable(true);
  grid.SetShowSelectAll(true);
  grid.Columns->Clear();
  grid.Columns->Add()->SetWidth(30)->SetFixed(true);
  grid.Columns->Add()->SetCaption(QStringLiteral("姓名"))->SetFieldName("Name")->SetWidth(120);
  grid.Columns->Add()->SetCaption(QStringLiteral("应补/退税额"))->SetFieldName("Amount")->SetWidth(120);
  grid.ApplyColumns();
  grid.MainList()->setAccessibleName(QStringLiteral("缴款记录"));
  TRowStore store;
  store.Add(QStringLiteral("张三"), 120);
  store.Add(QStringLiteral("李四"), 35.5);
  store.Add(QStringLiteral("王五"), 9);
  grid.BeginUpdate();
  grid.Items = store.Refs();
  grid.ShowData();
  grid.EndUpdate();
  grid.MainList()->SetSelected(1, true);
  window.show();

  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  QSocketNotifier stdinClosed(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&stdinClosed, &QSocketNotifier::activated, &app, [&] {
    char buf[64];
    if (read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
