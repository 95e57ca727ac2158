// Screenshot mode: every view as a person would first see it, and the payment-order dialog.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include "app/hv_HostApp.h"
#include "app/hv_MainWindow.h"
#include "hostsim/HostSim.h"
#include "hostsim/hs_EventPump.h"

namespace hvhost {

namespace {

// Waits until a query reached the host after `since` calls and the host has been quiet for a
// moment: the first load cycle has run and the screen shows its result.
void WaitForLoad(hostsim::HostSim& sim, size_t since, int timeoutMs = 15000) {
  QElapsedTimer t;
  t.start();
  bool queried = false;
  size_t seen = sim.Calls().size();
  qint64 quietSince = t.elapsed();
  while (t.elapsed() < timeoutMs) {
    hostsim::PumpEvents(25);
    const auto& calls = sim.Calls();
    for (size_t i = since; i < calls.size() && !queried; ++i) queried = calls[i].op.startsWith(QLatin1String("Query"));
    if (calls.size() != seen) {
      seen = calls.size();
      quietSince = t.elapsed();
    }
    if (queried && t.elapsed() - quietSince > 300) return;
  }
}

bool Save(QWidget* w, const QString& path, QTextStream& out) {
  const bool ok = w->grab().save(path, "PNG");
  out << (ok ? "wrote " : "could not write ") << QDir::toNativeSeparators(path) << Qt::endl;
  return ok;
}

QAbstractButton* ButtonWithText(QWidget* root, const QString& text) {
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

}  // namespace

int RunScreenshots(THostApp& app, const QString& dir) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (!QDir().mkpath(dir)) {
    err << "cannot create " << dir << Qt::endl;
    return 1;
  }
  if (!app.Module().IsLoaded()) {
    err << app.ModuleError() << Qt::endl;
    return 1;
  }
  hostsim::HostSim& sim = *app.Sim();
  THostMainWindow* win = app.Window();
  win->showNormal();
  win->resize(1360, 860);
  hostsim::PumpEvents(50);
  bool ok = true;
  int missing = 0;
  for (const auto& e : MenuEntries()) {
    if (app.Interrupted()) return 0;  // a quit signal: end as on a normal quit
    const QString code = QLatin1String(e.code);
    const size_t before = sim.Calls().size();
    TViewContainer* c = app.OpenView(code);
    if (c && c->View()) {
      WaitForLoad(sim, before, code == QLatin1String("15-03-00-00") ? 1500 : 15000);
      // The records view opens empty until it is asked: show it with the default conditions' result.
      if (QAbstractButton* query = ButtonWithText(c->View(), QStringLiteral("查询"));
          query && code == QLatin1String("15-03-00-00")) {
        const size_t asked = sim.Calls().size();
        query->click();
        WaitForLoad(sim, asked);
      }
    } else {
      ++missing;
      err << code << ": " << (c ? c->MessageText() : QStringLiteral("no container")) << Qt::endl;
      hostsim::PumpEvents(50);
    }
    ok = Save(win, QDir(dir).filePath(code + QStringLiteral(".png")), out) && ok;
  }

  if (app.Interrupted()) return 0;
  // The payment-order dialog, opened from the card-network view as a person would.
  TViewContainer* card = app.OpenView(QStringLiteral("15-04-00-00"));
  hostsim::PumpEvents(50);
  QAbstractButton* orders = card && card->View() ? ButtonWithText(card->View(), QStringLiteral("支付订单管理")) : nullptr;
  if (!orders) {
    err << "payment-order dialog: no button 支付订单管理 in the card-network view" << Qt::endl;
    ok = false;
  } else {
    bool shot = false;
    QTimer poll;
    QElapsedTimer since;
    size_t calls = 0;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* dlg = QApplication::activeModalWidget();
      if (!dlg) return;
      if (!since.isValid()) {
        since.start();
        calls = sim.Calls().size();
        return;
      }
      if (sim.Calls().size() != calls) {
        calls = sim.Calls().size();
        since.restart();
        return;
      }
      if (since.elapsed() < 400) return;
      poll.stop();
      shot = Save(dlg, QDir(dir).filePath(QStringLiteral("payorders.png")), out);
      dlg->close();
    });
    poll.start();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      if (QWidget* dlg = QApplication::activeModalWidget()) dlg->close();
    });
    guard.start(20000);
    orders->click();  // returns when the modal dialog has closed
    poll.stop();
    guard.stop();
    if (!shot) err << "payment-order dialog did not open" << Qt::endl;
    ok = ok && shot;
  }
  if (missing) err << missing << " view(s) not available from the module" << Qt::endl;
  return ok ? 0 : 1;
}

}  // namespace hvhost
