// Launch measurement: the first view of the menu as a person first sees it, then exit.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"
#include "hostsim/HostSim.h"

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
  QTextStream err(stderr), out(stdout);
  if (!app.Module().IsLoaded()) {
    err << app.ModuleError() << Qt::endl;
    return 1;
  }
  // The view's load asks the host for its records once; when that call has returned and what it
  // posted has run, the rows the view shows are all it will show.
  static const QString kLoads[] = {QStringLiteral("QueryTaxPayItems"), QStringLiteral("QueryPaymentRecords")};
  auto loads = [&app] {
    int n = 0;
    for (const QString& op : kLoads) n += app.Sim()->CountCalls(op);
    return n;
  };
  const int loadsBefore = loads();
  const QString code = QLatin1String(MenuEntries().first().code);
  TViewContainer* c = app.OpenView(code);
  if (!c || !c->View()) {
    err << code << ": " << (c ? c->MessageText() : QStringLiteral("no container")) << Qt::endl;
    return 1;
  }
  // Wakes the wait below now and then when the view's load posts nothing.
  QTimer tick;
  tick.start(2);
  QElapsedTimer t, sinceLoad;
  t.start();
  constexpr int kTimeoutMs = 120000, kSettleMs = 500;
  while (t.elapsed() < kTimeoutMs) {
    if (app.Interrupted()) return 0;  // a quit signal: end as on a normal quit
    const bool shown = c->View() && c->View()->isVisible();
    const int rows = shown ? ShownRows(c->View()) : 0;
    if (rows > 0) {
      out << code << ": " << rows << " rows" << Qt::endl;
      return 0;
    }
    if (shown && !sinceLoad.isValid() && loads() > loadsBefore) sinceLoad.start();
    if (sinceLoad.isValid() && sinceLoad.elapsed() >= kSettleMs) {
      out << code << ": 0 rows (the view's load ended with an empty list)" << Qt::endl;
      return 3;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  err << code << ": the view did not load within " << kTimeoutMs / 1000 << " s" << Qt::endl;
  return 1;
}

}  // namespace hvhost
