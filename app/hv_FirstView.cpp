// Launch measurement: the first view of the menu as a person first sees it, then exit.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"

namespace hvhost {

namespace {

// Rows the view's grids show. The grid belongs to the module, so it is read through its
// accessibility table (the module's own class, whatever copy of it the host holds).
int ShownRows(QWidget* view) {
  int rows = 0;
  for (QWidget* w : view->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->inherits("hvvl::TVirtualList")) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (QAccessibleTableInterface* t = a ? a->tableInterface() : nullptr) rows += t->rowCount();
  }
  return rows;
}

}  // namespace

int RunUntilFirstView(THostApp& app) {
  QTextStream err(stderr);
  if (!app.Module().IsLoaded()) {
    err << app.ModuleError() << Qt::endl;
    return 1;
  }
  const QString code = QLatin1String(MenuEntries().first().code);
  TViewContainer* c = app.OpenView(code);
  if (!c || !c->View()) {
    err << code << ": " << (c ? c->MessageText() : QStringLiteral("no container")) << Qt::endl;
    return 1;
  }
  // Wakes the wait below now and then when the view's load posts nothing.
  QTimer tick;
  tick.start(2);
  QElapsedTimer t;
  t.start();
  constexpr int kTimeoutMs = 120000;
  while (t.elapsed() < kTimeoutMs) {
    if (app.Interrupted()) return 0;  // a quit signal: end as on a normal quit
    if (c->View() && c->View()->isVisible() && ShownRows(c->View()) > 0) return 0;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  err << code << ": no rows shown within " << kTimeoutMs / 1000 << " s" << Qt::endl;
  return 1;
}

}  // namespace hvhost
